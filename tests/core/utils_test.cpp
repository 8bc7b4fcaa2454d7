#include "core/utils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstring>

#include "core/global.h"
#include "core/log_msg.h"
#include "core/md5.h"
#include "tests/support/file_faults.h"
#include "tests/support/test_root.h"

namespace {

struct BccCase {
    std::vector<uint8_t> bytes;
    uint8_t expected;
};

TEST(Utils, BccIsXorOfAllBytes) {
    const BccCase cases[] = {
        {{}, 0x00},
        {{0x01, 0x02, 0x03}, 0x00},
        {{0xA5}, 0xA5},
        {{0xFF, 0x0F}, 0xF0},
    };
    for (const auto& c : cases) EXPECT_EQ(Utils::BCC(c.bytes.data(), c.bytes.size()), c.expected);
}

TEST(Utils, Crc32HasZeroInitialValueAndNoFinalInversion) {
    const uint8_t abc[] = {'a', 'b', 'c'};
    EXPECT_EQ(Utils::calcCRC32(abc, 3), 0xCA6598D0u);
    EXPECT_EQ(Utils::calcCRC32(abc, 0), 0u);
}

struct TickCase {
    uint32_t now, start, expected;
};

TEST(Utils, TimeSpaceAcrossWrapAround) {
    const TickCase cases[] = {
        {100, 40, 60},
        {5, 10, 0xFFFFFFFAu},  // counter wrapped: one less than the plain difference
        {0, 0xFFFFFFFFu, 0},
        {7, 7, 0},
    };
    for (const auto& c : cases) {
        G_timeTicks.hold(c.now);
        EXPECT_EQ(Utils::getTimeSpace(c.start), c.expected) << c.now << " - " << c.start;
    }
    G_timeTicks.run();
}

TEST(Utils, ShellCommandsGoThroughTheBoardRunner) {
    TestRoot root;
    int status = -1;
    EXPECT_EQ(Utils::system_mutex("reboot", &status), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(root.board().shellLog(), std::vector<std::string>{"reboot"});
}

TEST(Utils, FlashPartitionEraseThenWrite) {
    TestRoot root;
    const uint32_t block = 64 << 10;
    std::vector<uint8_t> data(block + 100);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
    ASSERT_EQ(Utils::non_region_erase("/dev/mtd8", block, 2 * block, 1), 0);
    ASSERT_EQ(Utils::non_region_write("/dev/mtd8", data.data(), data.size(), block), 0);

    auto mtd = root.board().openMtd("/dev/mtd8");
    std::vector<uint8_t> back(data.size() + 1);
    ASSERT_EQ(mtd->readAt(back.data(), back.size(), block), static_cast<ssize_t>(back.size()));
    EXPECT_TRUE(std::equal(data.begin(), data.end(), back.begin()));
    EXPECT_EQ(back.back(), 0xFF);  // erased, untouched
}

TEST(Utils, FlashPartitionFailuresAreReported) {
    TestRoot root;
    uint8_t byte = 0;
    EXPECT_EQ(Utils::non_region_erase("/dev/mtd3", 0, 1, 0), 8);  // no such partition
    EXPECT_EQ(Utils::non_region_write("/dev/mtd3", &byte, 1, 0), 1);
    // Past the end of the partition.
    EXPECT_EQ(Utils::non_region_erase("/dev/mtd8", 8u << 20, 1, 0), 8);
    EXPECT_EQ(Utils::non_region_write("/dev/mtd8", &byte, 1, 8u << 20), 1);
}

TEST(Utils, LogLinesCarryLevelTagAndAreCut) {
    TestRoot root;
    writeLogMsg(1, "disk full");
    writeLogMsg(3, QString(600, 'x'));
    QList<QByteArray> lines = root.readFile(kEventLogPath).split('\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[0].contains(" [VADORERUZARADA] [ERROR   ] # VEZIVOZ # disk full"));
    EXPECT_TRUE(lines[0].startsWith("[20"));
    EXPECT_TRUE(lines[1].contains("[INFO    ]"));
    EXPECT_LE(lines[1].size() + 1, 511);
}

// A full log becomes the previous one, replacing the one before, and a new
// file begins: the last 10 MiB of history stay readable.
TEST(Utils, FullLogIsKeptAsThePreviousOneAndANewFileBegins) {
    TestRoot root;
    for (const QByteArray round : {"first", "second"}) {
        SCOPED_TRACE(round.constData());
        ASSERT_TRUE(root.writeFile(kEventLogPath, round + " history\n"));
        ASSERT_TRUE(QFile::resize(root.path(kEventLogPath), kEventLogLimit - 10));
        writeLogMsg(2, round + " crosses the limit");
        EXPECT_FALSE(QFile::exists(root.path(kEventLogPath)));
        const QByteArray previous = root.readFile(kEventLogPreviousPath);
        EXPECT_TRUE(previous.startsWith(round + " history"));
        EXPECT_TRUE(previous.endsWith(round + " crosses the limit\n"));
        writeLogMsg(2, round + " starts a new file");
        const QByteArray log = root.readFile(kEventLogPath);
        EXPECT_EQ(log.count('\n'), 1);
        EXPECT_TRUE(log.contains(round + " starts a new file"));
    }
}

// A line said over and over is written once and then counted, so a flood of
// one message leaves the log's history in place; once its 10 s are over, the
// count follows as one line and the line may be written again.
TEST(Utils, RepeatedLogLinesAreCountedNotWritten) {
    TestRoot root;
    G_timeTicks.hold(5000);
    for (int k = 0; k < 1000; ++k) writeLogMsg(2, "client dropped");
    writeLogMsg(2, "something else");
    writeLogMsg(1, "client dropped");  // another level: another line
    for (int k = 0; k < 10; ++k) writeLogMsg(2, "client dropped");
    G_timeTicks.advance(1000);
    writeLogMsg(2, "client dropped");
    G_timeTicks.run();

    const char* expected[] = {
        "[WARNING ] # VEZIVOZ # client dropped",
        "[WARNING ] # VEZIVOZ # something else",
        "[ERROR   ] # VEZIVOZ # client dropped",
        "[WARNING ] # VEZIVOZ # client dropped (repeated 1009 times)",
        "[WARNING ] # VEZIVOZ # client dropped",
    };
    QList<QByteArray> lines = root.readFile(kEventLogPath).split('\n');
    lines.removeAll(QByteArray());
    ASSERT_EQ(lines.size(), 5) << root.readFile(kEventLogPath).left(2000).constData();
    for (int k = 0; k < 5; ++k) EXPECT_TRUE(lines[k].endsWith(expected[k])) << lines[k].constData();
}

// The log is appended to, not replaced: it must never be opened through a
// planted link, nor on a FIFO (which would block the caller for ever).
TEST(Utils, LogIsNeverWrittenOutsideTheDataFolderNorBlocks) {
    struct Case {
        const char* what;
        const char* link;  // made a link to the outside folder (or to its file "victim")
        bool toFolder;
    } cases[] = {
        {"log file linked out", kEventLogPath, false},
        {"log folder linked out", "/data/tarvosk/log", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestRoot root;
        QTemporaryDir outside;
        const QString victim = outside.path() + "/victim";
        ASSERT_TRUE(QFile(victim).open(QIODevice::WriteOnly));
        QDir().mkpath(QFileInfo(root.path(c.link)).absolutePath());
        ASSERT_TRUE(QFile::link(c.toFolder ? outside.path() : victim, root.path(c.link)));
        writeLogMsg(1, "planted");
        EXPECT_EQ(QFileInfo(victim).size(), 0);
        EXPECT_EQ(QDir(outside.path()).entryList(QDir::Files).size(), 1);
    }
    TestRoot root;
    ASSERT_TRUE(makeFifo(root.path(kEventLogPath)));
    EXPECT_TRUE(finishesWithin(root.path(kEventLogPath), [] { writeLogMsg(1, "into a fifo"); }));
}

TEST(Utils, Md5MatchesKnownDigests) {
    MD5 md5;
    EXPECT_EQ(md5.toString(), "d41d8cd98f00b204e9800998ecf8427e");
    md5.update("ab", 2);
    md5.update("c", 1);
    EXPECT_EQ(md5.toString(), "900150983cd24fb0d6963f7d28e17f72");
    md5.reset();
    md5.update("abc", 3);
    EXPECT_EQ(md5.digest().size(), 16);
}

}  // namespace
