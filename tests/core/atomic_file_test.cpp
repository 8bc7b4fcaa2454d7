/*
 * Tests AtomicFile against full disks, failures injected at each step of a write, FIFOs and
 * planted symbolic links. A failed write must leave the old file byte for byte, leave no temporary
 * file behind and put a reason in the event log. Reads and writes that would reach past the data
 * folder through a link must be refused. SmallFileSystem mounts a small file system at the data
 * folder, and a test that needs it is skipped when it cannot be mounted.
 */
#include "core/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <utility>

#include "core/log_msg.h"
#include "tests/support/file_faults.h"
#include "tests/support/test_root.h"

namespace {

const QByteArray kOld(4096, 'o');
const QByteArray kNew(4096, 'n');

// Matches any file, hidden or not, whose name contains ".tmp", so a temporary file left by a
// failed write shows up here.
QStringList leftovers(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System).filter(".tmp");
}

TEST(AtomicFile, FullFileSystemKeepsTheOldFile) {
    TestRoot root;
    SmallFileSystem fs(root.path("/data"), 64);
    if (!fs.mounted()) GTEST_SKIP() << fs.why().toStdString();
    const QString path = root.path("/data/ram_device_info");
    ASSERT_TRUE(AtomicFile::write(path, kOld));
    // fill leaves the data folder without room, so the new 4096 bytes cannot be written.
    ASSERT_TRUE(fs.fill());

    EXPECT_FALSE(AtomicFile::write(path, kNew));
    EXPECT_EQ(root.readFile("/data/ram_device_info"), kOld);
    EXPECT_TRUE(leftovers(root.path("/data")).isEmpty());
}

// Each step can be where a full disk shows: none may let the rename happen.
TEST(AtomicFile, AFailedStepKeepsTheOldFileAndIsReported) {
    using S = AtomicFile::Step;
    // Each pair names the step that fails and the text the log must carry for it.
    const std::pair<S, const char*> steps[] = {{S::Write, "write failed"},
                                               {S::Flush, "flush failed"},
                                               {S::Sync, "sync failed"},
                                               {S::Close, "close failed"}};
    for (const auto& [step, said] : steps) {
        SCOPED_TRACE(said);
        TestRoot root;
        const QString path = root.path("/data/modes/custom_mode1");
        ASSERT_TRUE(AtomicFile::write(path, kOld));
        AtomicFile::setFaultInjector(
            [step = step](const QString&, S at) { return at == step ? ENOSPC : 0; });
        EXPECT_FALSE(AtomicFile::write(path, kNew));
        // The injector is process-wide, so it is cleared right after the write, before the checks
        // and before the next case.
        AtomicFile::setFaultInjector(nullptr);
        EXPECT_EQ(root.readFile("/data/modes/custom_mode1"), kOld);
        EXPECT_TRUE(leftovers(root.path("/data/modes")).isEmpty());
        const QByteArray log = root.readFile(kEventLogPath);
        // The log must give both the step and the system's text for ENOSPC.
        EXPECT_TRUE(log.contains(said) && log.contains("No space left on device")) << log.data();
    }
}

TEST(AtomicFile, ReadRefusesSpecialFilesWithoutBlocking) {
    TestRoot root;
    const QString fifo = root.path("/data/configs/omenu.json");
    ASSERT_TRUE(makeFifo(fifo));
    // Starts true, so false proves that read ran to its end and refused the FIFO; opening a FIFO
    // for reading would otherwise wait for a writer, which finishesWithin guards against.
    bool opened = true;
    QByteArray content;
    EXPECT_TRUE(finishesWithin(fifo, [&] { opened = AtomicFile::read(fifo, content, 1024); }));
    EXPECT_FALSE(opened);
    EXPECT_TRUE(root.readFile(kEventLogPath).contains("not a regular file"));
}

struct LinkCase {
    const char* what;
    const char* link;    // made a symbolic link under the root...
    const char* target;  // ...to this: "OUT/..." outside the root, else a path under the root
    const char* written;
    bool refused;
};

// Planted links: nothing outside the data folder is ever written, a link
// inside it is replaced like any file.
TEST(AtomicFile, WritesNeverFollowALinkOutOfTheDataFolder) {
    const LinkCase cases[] = {
        {"file linked out", "/data/ram_device_info", "OUT/victim", "/data/ram_device_info", true},
        {"folder linked out", "/data/modes", "OUT", "/data/modes/victim", true},
        {"folder of a folder linked out", "/data/configs", "OUT", "/data/configs/sub/victim", true},
        {"dangling link out", "/data/ram_device_info", "OUT/new", "/data/ram_device_info", true},
        {"file linked inside", "/data/ram_device_info", "/data/other", "/data/ram_device_info",
         false},
        {"folder linked inside", "/data/modes", "/data/store", "/data/modes/custom_mode1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestRoot root;
        QTemporaryDir outside;
        // victim gets size 3 and sub/victim stays empty, so any write through a link changes a
        // size that the checks compare.
        QFile(outside.path() + "/victim").open(QIODevice::WriteOnly);
        ASSERT_TRUE(QFile(outside.path() + "/victim").resize(3));
        QDir().mkpath(outside.path() + "/sub");
        QFile(outside.path() + "/sub/victim").open(QIODevice::WriteOnly);
        QDir().mkpath(root.path("/data/store"));
        ASSERT_TRUE(root.writeFile("/data/other", "inside"));
        // "OUT" is replaced by the outside folder, e.g. "OUT/victim" gives the victim file and
        // "OUT" the folder itself; any other target lies under the root.
        QString target = QString(c.target).startsWith("OUT")
                             ? outside.path() + QString(c.target).mid(3)
                             : root.path(c.target);
        // The link's parent folder has to exist before the link can be made in it.
        QDir().mkpath(QFileInfo(root.path(c.link)).absolutePath());
        ASSERT_TRUE(QFile::link(target, root.path(c.link)));

        bool ok = AtomicFile::write(root.path(c.written), kNew);
        EXPECT_EQ(ok, !c.refused);
        EXPECT_EQ(QFileInfo(outside.path() + "/victim").size(), 3);
        EXPECT_EQ(QFileInfo(outside.path() + "/sub/victim").size(), 0);
        EXPECT_FALSE(QFile::exists(outside.path() + "/new"));
        // Only victim is counted here, since sub is a folder, so any other file here was created
        // through a link.
        EXPECT_EQ(QDir(outside.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
        // A link inside the root is replaced rather than written through, so the file it pointed
        // to keeps "inside".
        EXPECT_EQ(root.readFile("/data/other"), "inside");
        if (c.refused) {
            EXPECT_TRUE(root.readFile(kEventLogPath).contains("outside"));
        } else {
            EXPECT_EQ(root.readFile(c.written), kNew);
        }
    }
}

// Nor is anything outside the data folder read through a planted link: the
// file that was opened is judged, wherever the links led.
TEST(AtomicFile, ReadsNeverFollowALinkOutOfTheDataFolder) {
    const LinkCase cases[] = {
        {"file linked out", "/data/configs/cloud_cafile", "OUT/victim",
         "/data/configs/cloud_cafile", true},
        {"folder linked out", "/data/rcvrecovery", "OUT", "/data/rcvrecovery/victim", true},
        {"file linked inside", "/data/configs/alias.json", "/data/other",
         "/data/configs/alias.json", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestRoot root;
        QTemporaryDir outside;
        {
            QFile victim(outside.path() + "/victim");
            ASSERT_TRUE(victim.open(QIODevice::WriteOnly));
            // victim holds "secret", so a read that followed the link out would return those
            // bytes.
            victim.write("secret");
        }
        ASSERT_TRUE(root.writeFile("/data/other", "inside"));
        const QString target = QString(c.target).startsWith("OUT")
                                   ? outside.path() + QString(c.target).mid(3)
                                   : root.path(c.target);
        QDir().mkpath(QFileInfo(root.path(c.link)).absolutePath());
        ASSERT_TRUE(QFile::link(target, root.path(c.link)));

        QByteArray content;
        EXPECT_EQ(AtomicFile::read(root.path(c.written), content, 1024), !c.refused);
        // A refused read leaves content empty, while a link inside the root is read through to
        // "inside".
        EXPECT_EQ(content, c.refused ? QByteArray() : QByteArray("inside"));
        if (c.refused) {
            EXPECT_TRUE(root.readFile(kEventLogPath).contains("outside"));
        }
    }
}

}  // namespace
