/*
 * Drives writes (0xA0: register, mask, 0, value) and reads (0xA1) of local and card registers
 * through the dispatcher. It also checks the side effects that particular local registers trigger:
 * scaler requests, test patterns, reboots, activation of an uploaded application and input
 * rechecks. The simulated board records shell commands, so shellRan() and shellLog() show what
 * would have run.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <algorithm>
#include <cstring>

#include "core/config_engine.h"
#include "tests/protocol/protocol_fixture.h"
#include "video/c331_manage.h"
#include "video/tarvosource.h"

namespace {

class RegisterTest : public ProtocolTest {
protected:
    uint8_t writeLocal(uint8_t reg, uint8_t mask, uint8_t value) {
        Request r = Request::local(0xA0);
        r.u8(reg).u8(mask).u8(0).u8(value);
        EXPECT_EQ(r.send(), 1);
        return r.status();
    }
    bool shellRan(const std::string& command) {
        auto log = root.board().shellLog();
        return std::find(log.begin(), log.end(), command) != log.end();
    }
};

// The value read comes back right after the status byte, at offset 11. In these cases registers 4
// and 6 answer with the request's second byte, and register 5 answers with 0.
TEST_F(RegisterTest, ReadRegisterAnswers) {
    struct Case {
        bool local;
        uint8_t reg;
        uint8_t second;
        uint8_t value;
    } cases[] = {
        {true, 200, 0, 1},  {false, 200, 0, 1},    {true, 170, 0, 1},
        {true, 5, 0x5C, 0}, {true, 4, 0x5C, 0x5C}, {true, 6, 0x33, 0x33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.reg));
        Request r = c.local ? Request::local(0xA1) : Request::card(0xA1);
        r.u8(c.reg).u8(c.second);
        ASSERT_EQ(r.send(), 2);
        EXPECT_EQ(r.status(), 0);
        EXPECT_EQ(r.at(11), c.value);
    }
}

// First 0xA5 is set in full, then the low nibble is set under mask 0x0F: (0xA5 & 0xF0) | 0x0F =
// 0xAF, the same for unit bytes 1 and 2. Card register 170 refuses the write.
TEST_F(RegisterTest, CardRegisterWriteMergesUnderMaskAndReadsBack) {
    for (uint8_t unitByte : {1, 2}) {
        Request set = Request::card(0xA0, unitByte);
        set.u8(20).u8(0xFF).u8(0).u8(0xA5);
        ASSERT_EQ(set.send(), 1);
        Request merge = Request::card(0xA0, unitByte);
        merge.u8(20).u8(0x0F).u8(0).u8(0xFF);
        merge.send();
        EXPECT_EQ(merge.status(), 0);
        Request read = Request::card(0xA1, unitByte);
        read.u8(20);
        read.send();
        EXPECT_EQ(read.at(11), 0xAF) << "unit byte " << int(unitByte);
    }
    Request high = Request::card(0xA0);
    high.u8(170).u8(0xFF).u8(0).u8(1);
    high.send();
    EXPECT_EQ(high.status(), 1);
}

// Writes to registers 12 and 13 are accepted, yet they change no local register.
TEST_F(RegisterTest, LocalRegister12And13ChangeNothing) {
    auto registers = [&] {
        std::vector<uint8_t> all;
        for (int r = 0; r < KelRamPara::kLocalRegCount; ++r) all.push_back(ram.localReg(r));
        return all;
    };
    const std::vector<uint8_t> before = registers();
    EXPECT_EQ(writeLocal(12, 0xFF, 0x77), 0);
    EXPECT_EQ(writeLocal(13, 0xFF, 0x77), 0);
    EXPECT_EQ(registers(), before);
}

// Register 20 has no action. The masked value 0xA0 | 0x0F = 0xAF is still stored, but the status
// is 1. Register 5 answers 0, and no write here raises a scaler request.
TEST_F(RegisterTest, LocalRegisterWithoutActionIsStoredAndAnswersOne) {
    ram.setLocalReg(20, 0xA0);
    EXPECT_EQ(writeLocal(20, 0x0F, 0xFF), 1);
    EXPECT_EQ(ram.localReg(20), 0xAF);
    EXPECT_EQ(writeLocal(5, 0xFF, 3), 0);  // has an (empty) action
    EXPECT_EQ(writeLocal(170, 0xFF, 3), 1);
    EXPECT_EQ(ScalerRequest::peek(), 0);
}

// Registers 160 to 164 store into the local registers 128 lower, 32 to 36. Every case except 160
// raises a scaler request.
TEST_F(RegisterTest, AliasRegisters160To164) {
    struct Case {
        uint8_t reg, mask, value;
        int target;
        uint8_t stored;
        int request;
    } cases[] = {
        {160, 0x0F, 0x3C, 32, 0x0C, 0},
        {162, 0xF0, 0x3C, 34, 0x30, 1},
        {163, 0x00, 0x3C, 35, 0x3D, 1},
        {164, 0xFF, 0x3C, 36, 0x3C, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.reg));
        ScalerRequest::take();
        EXPECT_EQ(writeLocal(c.reg, c.mask, c.value), 0);
        EXPECT_EQ(ram.localReg(c.target), c.stored);
        EXPECT_EQ(ScalerRequest::peek(), c.request);
    }
}

// Bits 0-1 of register 161 set the reset flag, record the held tick 1234 as the reboot time and
// ask the scaler manager to print its state. Nothing runs in the shell yet.
TEST_F(RegisterTest, Register161RequestsRebootLaterAndPrintsScalerState) {
    G_timeTicks.hold(1234);
    c331_manage::pInstance()->state_print_request = 0;
    EXPECT_EQ(writeLocal(161, 0x03, 0x03), 0);
    EXPECT_EQ(g_app_reset_flag, 1);
    EXPECT_EQ(G_reboot_tickTicks, 1234u);
    EXPECT_EQ(c331_manage::pInstance()->state_print_request, 1);
    EXPECT_TRUE(root.board().shellLog().empty());  // the tick reboots, 3 s later
}

// Bits 2-5 control window 0's test pattern. Bit 2 clears flag bit 0x0100 and keeps the pattern
// number. Bits 3, 4 and 5 set the flag and select patterns 0, 8 and 9. Mask 0x3C keeps bits 0-1
// clear, so no reboot is requested.
TEST_F(RegisterTest, Register161TestPatternOfWindow0) {
    const ImageMap::Field kFlags = ImageMap::window(0).flags;
    const ImageMap::Field kPattern = ImageMap::window(0).dbdMode;
    struct Case {
        uint8_t bits;
        uint16_t flagsBefore, patternBefore, flags, pattern;
        int request;
    } cases[] = {
        {0x04, 0x0105, 9, 0x0005, 9, 1},  // off, pattern number kept
        {0x08, 0x0005, 7, 0x0105, 0, 1}, {0x10, 0x0005, 7, 0x0105, 8, 1},
        {0x20, 0x0005, 7, 0x0105, 9, 1}, {0x0C, 0x0105, 7, 0x0005, 7, 1},  // bit 2 wins
        {0x10, 0x0105, 8, 0x0105, 8, 0},  // already showing: nothing to apply
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.bits));
        set(kFlags, c.flagsBefore);
        set(kPattern, c.patternBefore);
        ScalerRequest::take();
        EXPECT_EQ(writeLocal(161, 0x3C, c.bits), 0);
        EXPECT_EQ(get(kFlags), c.flags);
        EXPECT_EQ(get(kPattern), c.pattern);
        EXPECT_EQ(ScalerRequest::peek(), c.request);
    }
    EXPECT_EQ(g_app_reset_flag, 0);
}

TEST_F(RegisterTest, Register14Bit1RebootsAtOnce) {
    EXPECT_EQ(writeLocal(14, 0x02, 0x02), 0);
    EXPECT_TRUE(shellRan("reboot"));
}

// With g_update_flag set and kelR27N2 uploaded, bit 0 moves the upload over kelR27N and makes it
// executable. It then points the launcher settings at it and schedules a reboot at the held tick
// 500, and only sync reaches the shell.
TEST_F(RegisterTest, Register14Bit0ActivatesUploadedApplication) {
    ASSERT_TRUE(root.writeFile("/data/app/kelR27N", "old"));
    ASSERT_TRUE(root.writeFile("/data/app/kelR27N2", "new"));
    g_update_flag = 1;
    G_timeTicks.hold(500);
    EXPECT_EQ(writeLocal(14, 0x01, 0x01), 0);

    EXPECT_EQ(root.readFile("/data/app/kelR27N"), "new");
    EXPECT_FALSE(QFile::exists(root.path("/data/app/kelR27N2")));
    EXPECT_TRUE(QFile::permissions(root.path("/data/app/kelR27N")) & QFile::ExeOther);
    QSettings loader(root.path(ConfigEngine::kLoaderPath), QSettings::IniFormat);
    EXPECT_EQ(loader.value("app-1/app_path").toString(), ConfigEngine::kStandardAppPath);
    EXPECT_EQ(loader.value("app-1/app_name").toString(), "kelR27N");
    EXPECT_EQ(g_app_reset_flag, 1);
    EXPECT_EQ(G_reboot_tickTicks, 500u);
    EXPECT_EQ(root.board().shellLog(), std::vector<std::string>{"sync"});
}

TEST_F(RegisterTest, Register14Bit0KeepsRunningAppWithoutUploadOrWhenRebootPending) {
    ASSERT_TRUE(root.writeFile("/data/app/kelR27N", "old"));
    // Without an upload, the application and the launcher settings are left as they are.
    EXPECT_EQ(writeLocal(14, 0x01, 0x01), 0);
    EXPECT_EQ(root.readFile("/data/app/kelR27N"), "old");
    EXPECT_FALSE(QFile::exists(root.path(ConfigEngine::kLoaderPath)));  // no update running

    ASSERT_TRUE(root.writeFile("/data/app/kelR27N2", "new"));
    EXPECT_EQ(writeLocal(14, 0x01, 0x01), 0);  // a reboot is already pending
    EXPECT_EQ(root.readFile("/data/app/kelR27N"), "old");
}

// Returns the permission bits of whatever the path leads to, with links followed by stat, or -1
// when stat fails.
int modeOf(const QString& path) {
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : -1;
}

// Links planted where register 14 opens up and replaces files: what they point
// to outside the data folder keeps its mode and content.
TEST_F(RegisterTest, Register14Bit0LeavesWhatPlantedLinksPointToAlone) {
    struct Case {
        const char* what;
        const char* link;      // under the root, linked to the outside folder...
        const char* linkedTo;  // ...or to this file in it
    } cases[] = {
        {"file in the application folder", "/data/app/secret", "/secret"},
        {"folder in the application folder", "/data/app/dir", ""},
        {"the application folder", "/data/app", ""},
        {"the launcher settings", ConfigEngine::kLoaderPath, "/secret"},
    };
    // Each case gets a fresh outside folder holding a 0600 file and its own kelR27N2. If a link
    // let the update reach outside, it would move that file or change a mode. An empty linkedTo
    // links to the folder itself.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir outside;
        const QString secret = outside.path() + "/secret";
        ASSERT_TRUE(QFile(secret).open(QIODevice::WriteOnly));
        ASSERT_EQ(::chmod(QFile::encodeName(secret).constData(), 0600), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(outside.path()).constData(), 0700), 0);
        ASSERT_TRUE(QFile(outside.path() + "/kelR27N2").open(QIODevice::WriteOnly));
        // When /data/app itself is the link, these files would be written through it into the
        // outside folder, so they are skipped.
        if (QString(c.link) != "/data/app") {
            ASSERT_TRUE(root.writeFile("/data/app/kelR27N", "old"));
            ASSERT_TRUE(root.writeFile("/data/app/lib/helper", "x"));
        }
        QDir().mkpath(QFileInfo(root.path(c.link)).absolutePath());
        ASSERT_TRUE(QFile::link(outside.path() + c.linkedTo, root.path(c.link)));
        g_update_flag = 1;
        g_app_reset_flag = 0;

        EXPECT_EQ(writeLocal(14, 0x01, 0x01), 0);
        EXPECT_EQ(modeOf(secret), 0600);
        EXPECT_EQ(modeOf(outside.path()), 0700);
        EXPECT_EQ(QFileInfo(secret).size(), 0);
        EXPECT_TRUE(QFile::exists(outside.path() + "/kelR27N2"));
        EXPECT_FALSE(QFile::exists(outside.path() + "/kelR27N"));
        if (QString(c.link) != "/data/app") {
            EXPECT_EQ(modeOf(root.path("/data/app/kelR27N")), 0777);
            EXPECT_EQ(modeOf(root.path("/data/app/lib/helper")), 0777);
        }
        // Clears the shell log and the data folder so the next case starts without links or an
        // application.
        root.board().clearShellLog();
        QDir(root.path("/data")).removeRecursively();
    }
}

TEST_F(RegisterTest, UpdateIndicationFollowsRegisters9And10) {
    // What the panel shows of it: tests/ui.
    struct Case {
        uint8_t reg, value, flag;
    } cases[] = {
        {9, 16, 1},    {10, 0x01, 1}, {10, 0x80, 0},  // bit 7 alone does not count
        {10, 0x7F, 1}, {9, 15, 0},
    };
    // The cases run in order on one flag. Register 9 at 16 sets it and at 15 clears it. Register
    // 10 sets it while any of bits 0-6 is set.
    for (const Case& c : cases) {
        writeLocal(c.reg, 0xFF, c.value);
        EXPECT_EQ(g_update_flag, c.flag) << int(c.reg) << " := " << int(c.value);
    }
}

// Only bit 0 of register 17 asks for a recheck; bit 1 alone leaves the request at 0.
TEST_F(RegisterTest, Register17AsksForInputRecheck) {
    tarvosource::pInstance()->recheck_sources = 0;
    writeLocal(17, 0x02, 0xFF);
    EXPECT_EQ(tarvosource::pInstance()->recheck_sources, 0);
    writeLocal(17, 0x01, 0x01);
    EXPECT_EQ(tarvosource::pInstance()->recheck_sources, 1);
}

}  // namespace
