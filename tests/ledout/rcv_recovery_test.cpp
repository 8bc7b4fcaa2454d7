// Receiving-card recovery: the package store, the operate playback and the
// check and recovery jobs against the simulated cards.
#include "ledout/rcv_recovery.h"

#include <unistd.h>

#include <QDir>
#include <QFile>

#include "ledout/rcv_recovery_job.h"
#include "protocol/device_values.h"
#include "tests/ledout/led_fixture.h"
#include "tests/support/rcv_package.h"

namespace {

using rcvpkg::Card;
using rcvpkg::Op;

// Fixture for the package-store, playback and job tests. It adds package writing, a bounded job
// runner and a flat port lookup on top of LedTest.
class RcvRecoveryTest : public LedTest {
protected:
    // g_send_para[0] and [1] are zeroed and the recovery job is told to forget before the base
    // teardown, so a job or send left by one test cannot carry into the next.
    void TearDown() override {
        g_send_para[0] = g_send_para[1] = 0;
        fpga.recoveryJob().forget();
        LedTest::TearDown();
    }
    // The mapped folder is created first, and Truncate replaces a package left by an earlier case
    // in full. The returned path is already mapped, so the store readers take it as it is.
    QString writePackage(const QString& folder, const QString& name, const Bytes& bytes) {
        QDir().mkpath(Paths::map(folder));
        QString path = Paths::map(folder) + "/" + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        return path;
    }
    // The board running with its cards counted.
    void runningWithCards() {
        ASSERT_TRUE(bringUp());
        // The 300 ticks after bring-up are what the job tests count on before they start a job.
        run(300);
    }
    // Runs the job to its end; false when it is still running after `limit` ticks.
    bool finish(int limit = 20000) {
        // A job counts as finished only when it is no longer busy and g_send_para[0] is back to 0.
        // Either one still set keeps the loop ticking, one run(1) at a time, up to `limit`.
        for (int i = 0; i < limit && (job().busy() || g_send_para[0] != 0); ++i) run(1);
        return !job().busy() && g_send_para[0] == 0;
    }
    // Flat port numbers run six to an FPGA unit. For example, port 7 is fpga(7 / 6 = 1).port(7 % 6
    // = 1).
    hal::sim::CardChain& chain(int port) { return board->fpga(port / 6).port(port % 6); }
    RcvRecoveryJob& job() { return fpga.recoveryJob(); }
    // A store used by the tests that walk one package in full. The case loops create their own
    // fresh rcvRecovery instead.
    rcvRecovery store;
};

// The readers are called in the order the package is laid out: screen head, screen info, XY head,
// net count, net parameters, then per card the operation count, the operation parameters and the
// data. A return of 0 is success and 1 is failure.
TEST_F(RcvRecoveryTest, StoreReadsThePackageAsLaidOut) {
    Card empty;
    empty.id = 3;  // no operations: a 4-byte block
    // Card 9's first operation writes 10 bytes of pattern seed 1 at 0x400. With the operation
    // pushed next, the card holds four operations, and index 3 is that type-16 one.
    Card next = rcvpkg::configuredCard(9, 0x400, 10, 1);
    next.ops.push_back({16, 2, 0, 5, {0x60, 0x01}});
    // The screen carries config id 0x11 and one port entry numbered 2; that 2 reads back later as
    // net_ledx.
    rcvpkg::Screen screen{0x11, {{2, {empty, next}}}};
    rcvpkg::Options o;
    // The screen entry is listed twice, which the line-61 comment resolves.
    o.duplicateScreenEntry = true;
    QString path = writePackage("/data/rcvrecovery", "QZFX", rcvpkg::build({screen}, o));

    ASSERT_EQ(store.update_rcvScreenHead(path), 0);  // the last type-10 entry wins
    EXPECT_EQ(store.screenHead().screen_num, 1);
    // With screen_num 1 the only valid index is 0.
    EXPECT_EQ(store.update_rcvScreenIDinfo(path, 1), 1);  // screen_num itself is out of range
    ASSERT_EQ(store.update_rcvScreenIDinfo(path, 0), 0);
    EXPECT_EQ(store.screenInfo().config_id, 0x11u);
    ASSERT_EQ(store.update_rcvXYHead(path), 0);
    ASSERT_EQ(store.update_rcvXYscreenNetnum(path), 0);
    EXPECT_EQ(store.screenNetNum(), 1);
    EXPECT_EQ(store.update_rcvXYscreenNetpara(path, 1), 1);
    ASSERT_EQ(store.update_rcvXYscreenNetpara(path, 0), 0);
    EXPECT_EQ(store.netPara().net_ledx, 2);
    // Card 0 is the empty block: id 3 and an operation count of 0.
    ASSERT_EQ(store.update_rcvXYrcvOperateTimes(path, 0, true), 0);
    EXPECT_EQ(store.rcvId(), 3);
    EXPECT_EQ(store.operateTimes(), 0u);
    ASSERT_EQ(store.update_rcvXYrcvOperateTimes(path, 1, false), 0);  // right after the empty block
    EXPECT_EQ(store.rcvId(), 9);
    EXPECT_EQ(store.operateTimes(), 4u);
    ASSERT_EQ(store.update_rcvXYrcvOperatepara(path, 0, false), 0);
    EXPECT_EQ(store.operatePara().dataLen, 10u);
    EXPECT_EQ(store.operatePara().targetAddr, 0x400u);
    // The data sits at data_offset from operate para. Reading 10 bytes there must give back
    // exactly the pattern that configuredCard wrote.
    Bytes data(10);
    ASSERT_EQ(store.update_rcvOperatedata(path, store.operatePara().data_offset, data.data(), 10),
              0);
    EXPECT_EQ(data, rcvpkg::pattern(10, 1));
    ASSERT_EQ(store.update_rcvXYrcvOperatepara(path, 3, false), 0);  // user-defined to a register
    EXPECT_EQ(store.operatePara().type, 16);
    // Index 4 is one past card 9's four operations, and card index 2 is one past the port's two
    // cards; both are refused.
    EXPECT_EQ(store.update_rcvXYrcvOperatepara(path, 4, false), 1);
    EXPECT_EQ(store.update_rcvXYrcvOperateTimes(path, 2, false), 1);
}

// Each case writes a one-operation card and checks only whether its operation parameters are
// accepted. Type 16/target 2 and type 7/target 3 pass. Types 0, 8 and 17, and targets 0 and 4, are
// refused.
TEST_F(RcvRecoveryTest, OperationTypesAndTargetsOutsideTheTablesAreRefused) {
    struct Case {
        uint8_t type, target;
        int expected;
    } cases[] = {{16, 2, 0}, {8, 1, 1}, {0, 1, 1}, {17, 1, 1}, {7, 3, 0}, {1, 0, 1}, {1, 4, 1}};
    for (const Case& c : cases) {
        Card card;
        card.ops.push_back({c.type, c.target, 0, 0, {1}});
        QString path =
            writePackage("/data/rcvrecovery", "QZFX", rcvpkg::build({{1, {{0, {card}}}}}));
        rcvRecovery s;
        // The setup reads are ORed, so any one of them failing shows as nonzero. Only the
        // operate-para result is expected to differ between cases.
        ASSERT_EQ(s.update_rcvScreenHead(path) | s.update_rcvScreenIDinfo(path, 0) |
                      s.update_rcvXYHead(path) | s.update_rcvXYscreenNetnum(path) |
                      s.update_rcvXYscreenNetpara(path, 0) |
                      s.update_rcvXYrcvOperateTimes(path, 0, true),
                  0);
        EXPECT_EQ(s.update_rcvXYrcvOperatepara(path, 0, false), c.expected)
            << int(c.type) << "/" << int(c.target);
    }
}

// Each damaged copy must make some step of the read chain return 1. The chain stops at the first
// failure, so a case only has to fail somewhere before the screen info.
TEST_F(RcvRecoveryTest, DamagedPackagesFailWithoutReadingPastTheirEnd) {
    Bytes good = rcvpkg::build({{1, {{0, {rcvpkg::configuredCard(1, 0, 100, 2)}}}}});
    struct Case {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"empty file", {}},
        {"header only", Bytes(good.begin(), good.begin() + 4)},
        {"directory cut", Bytes(good.begin(), good.begin() + 20)},
        {"no XY file",
         [&] {
             Bytes b = good;
             b[3] = 1;  // only the screen entry is listed
             return b;
         }()},
        {"screen count beyond the file",
         [&] {
             Bytes b = good;
             // Overwrites the byte the case name calls the screen count with 200, far more screens
             // than the file holds.
             b[4 + 24 + 20] = 200;
             return b;
         }()},
    };
    for (const Case& c : cases) {
        QString path = writePackage("/data/rcvrecovery", "QZFX", c.bytes);
        rcvRecovery s;
        int r = s.update_rcvScreenHead(path);
        if (r == 0) r = s.update_rcvXYHead(path);
        if (r == 0) r = s.update_rcvScreenIDinfo(path, s.screenHead().screen_num - 1);
        EXPECT_EQ(r, 1) << c.name;
    }
    // A package that does not exist fails the same way.
    EXPECT_EQ(store.update_rcvScreenHead(Paths::map("/data/rcvrecovery/none")), 1);
}

TEST_F(RcvRecoveryTest, NamesFromOutsideStayInTheirFolder) {
    QDir().mkpath(Paths::map("/data/rcvrecovery"));
    QDir().mkpath(Paths::map("/data/other"));
    QFile(Paths::map("/data/other/secret")).open(QIODevice::WriteOnly);
    QFile(Paths::map("/data/rcvrecovery/real")).open(QIODevice::WriteOnly);
    // "out" links to a file outside the folder, while "alias" is a relative link to "real" inside
    // it. Only "alias" may be used.
    ASSERT_EQ(::symlink(Paths::map("/data/other/secret").toUtf8().constData(),
                        Paths::map("/data/rcvrecovery/out").toUtf8().constData()),
              0);
    ASSERT_EQ(::symlink("real", Paths::map("/data/rcvrecovery/alias").toUtf8().constData()), 0);
    struct Case {
        const char* name;
        bool allowed;
    } cases[] = {{"QZFX", true},
                 {"pkg.bin", true},
                 {"..pkg", true},
                 {"alias", true},
                 {"", false},
                 {".", false},
                 {"..", false},
                 {"../other/secret", false},
                 {"/etc/passwd", false},
                 {"a/b", false},
                 {"..\\x", false},
                 {"out", false}};
    // Plain names, a name merely starting with "..", and an in-folder link are allowed. Empty,
    // ".", "..", traversal, absolute, slash or backslash names and a link leading out are refused.
    // A refusal must give an empty path and a reason; an acceptance must give neither.
    for (const Case& c : cases) {
        QString why;
        QString path = rcvRecovery::packagePath("/data/rcvrecovery", c.name, &why);
        EXPECT_EQ(!path.isEmpty(), c.allowed) << c.name;
        EXPECT_EQ(why.isEmpty(), c.allowed) << c.name << ": " << why.toStdString();
        if (c.allowed) {
            EXPECT_TRUE(path.startsWith(Paths::map("/data/rcvrecovery/")));
        }
    }
    // A refused name never starts a load.
    EXPECT_FALSE(job().start(RcvRecoveryJob::kLoadKind, QString()));
    EXPECT_EQ(g_send_para[0], 0);
}

// Packages may be stored only in /data/rcvrecovery and /data/smartmapping, and only under a name
// that stays there. The "keep" contents of the outside file show that no refused case wrote
// through the link.
TEST_F(RcvRecoveryTest, StoredPackagesStayInTheirFolder) {
    QDir().mkpath(Paths::map("/data/rcvrecovery"));
    QDir().mkpath(Paths::map("/data/other"));
    QFile secret(Paths::map("/data/other/secret"));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("keep");
    secret.close();
    ASSERT_EQ(::symlink(Paths::map("/data/other/secret").toUtf8().constData(),
                        Paths::map("/data/rcvrecovery/out").toUtf8().constData()),
              0);
    struct Case {
        const char* folder;
        const char* name;
        bool stored;
    } cases[] = {
        {"/data/rcvrecovery", "QZFX", true},
        {"/data/smartmapping", "map 1.bin", true},
        {"/data/rcvrecovery", "../other/secret", false},
        {"/data/smartmapping", "..", false},
        {"/data/rcvrecovery", "out", false},
        {"/data/other", "secret", false},
        {"/data/rcvrecovery", "/data/other/secret", false},
    };
    // storePackage returns true only with an empty reason, and every stored case must read back
    // exactly "new". A space in the name, as in "map 1.bin", is accepted.
    for (const Case& c : cases) {
        QString why;
        EXPECT_EQ(rcvRecovery::storePackage(c.folder, c.name, "new", &why), c.stored)
            << c.folder << " " << c.name;
        EXPECT_EQ(why.isEmpty(), c.stored) << c.name;
        if (c.stored) {
            QFile f(Paths::map(c.folder) + "/" + c.name);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), QByteArray("new"));
        }
    }
    ASSERT_TRUE(secret.open(QIODevice::ReadOnly));
    EXPECT_EQ(secret.readAll(), QByteArray("keep"));
    secret.close();
    // Deleting every package takes the link away, not what it points at.
    EXPECT_EQ(rcvRecovery::deleteAll(), 3);
    EXPECT_TRUE(QDir(Paths::map("/data/rcvrecovery")).isEmpty());
    EXPECT_TRUE(QDir(Paths::map("/data/smartmapping")).isEmpty());
    EXPECT_TRUE(QFile::exists(Paths::map("/data/other/secret")));
}

// The playback of one record, driven as the manager does: interrupt service, then the step.
class PlaybackTest : public RcvRecoveryTest {
protected:
    // Port 7 is given two cards so it can stand for port 1 of FPGA B. FPGA 0 is marked running,
    // and the counts 3 and 2 for ports 0 and 1 are put where the manager reads them. Cases call
    // SetUp() again to start each one on a fresh board.
    void SetUp() override {
        install(cards({3, 2, 0, 0, 0, 0, 0, 2}));
        fpga.MCU_REG_func[0][fpga_manage::kRegState] = fpga_manage::kStateRunning;
        setCount(0, 3);
        setCount(1, 2);
    }
    // The count is stored little-endian in two bytes. For example, 3 becomes 03 00 at
    // cardCountOffset(port).
    void setCount(int port, uint16_t n) {
        int at = fpga_manage::cardCountOffset(port);
        fpga.MCU_RAM_PARA_func[0][at] = static_cast<uint8_t>(n);
        fpga.MCU_RAM_PARA_func[0][at + 1] = static_cast<uint8_t>(n >> 8);
    }
    // Plays `op` on `port` to `card` (or all); the ticks it took, -1 past the bound.
    int play(const Op& op, int port, int card, bool all, int limit = 20000) {
        // The payload alone forms the file "ops", and rcv_operate carries the port, type, target,
        // length, address and wait. The target card goes in g_send_para[26].
        Bytes payload = op.payload;
        QString path = writePackage("/data/rcvrecovery", "ops", payload);
        fpga.rcv_operate = {static_cast<uint8_t>(port),
                            op.type,
                            op.target,
                            static_cast<uint32_t>(payload.size()),
                            op.address,
                            op.waitMs};
        g_send_para[26] = static_cast<uint8_t>(card);
        g_send_para[27] = 0;
        g_send_para[28] = 20;
        g_send_para[29] = 0;
        // Each tick advances time by one, services FPGA 0's interrupt and then steps the record. A
        // return of 1 ends the record, and the tick it ended on is returned.
        for (int t = 0; t < limit; ++t) {
            G_timeTicks.advance(1);
            fpga.reg_IRQ_Dealwith(0, 0);
            if (fpga.load_rcv_xy_operate(path, 0, all ? 1 : 0) == 1) return t;
        }
        return -1;
    }
    // Write-RAM frames a port carried: (address, data length).
    std::vector<std::pair<uint32_t, size_t>> ramWrites(int port) {
        std::vector<std::pair<uint32_t, size_t>> out;
        for (const Bytes& f : chain(port).framesLog()) {
            if (f.size() < 19 || f[9] != 0x60) continue;
            uint32_t a = f[10] | (f[11] << 8) | (f[12] << 16) | (uint32_t(f[13]) << 24);
            out.push_back({a, size_t(f[14] | (f[15] << 8))});
        }
        return out;
    }
};

// A length that is an exact multiple of 1000, such as 2000, ends with an empty frame at 0x1000 +
// 2000. A zero length still sends one empty frame. Only card 1 receives the data.
TEST_F(PlaybackTest, WriteRamIsCutIntoPacketsOfAThousandBytes) {
    struct Case {
        size_t length;
        std::vector<std::pair<uint32_t, size_t>> frames;
    } cases[] = {
        {2500, {{0x1000, 1000}, {0x1000 + 1000, 1000}, {0x1000 + 2000, 500}}},
        {2000, {{0x1000, 1000}, {0x1000 + 1000, 1000}, {0x1000 + 2000, 0}}},
        {999, {{0x1000, 999}}},
        {0, {{0x1000, 0}}},
    };
    for (const Case& c : cases) {
        SetUp();
        Bytes data = rcvpkg::pattern(c.length, 5);
        ASSERT_GE(play({1, 1, 0x1000, 50, data}, 0, 1, false), 0) << c.length;
        EXPECT_EQ(ramWrites(0), c.frames) << c.length;
        EXPECT_EQ(chain(0).memory(1, 0x1000, c.length), data) << c.length;
        EXPECT_EQ(chain(0).memory(0, 0x1000, c.length), Bytes(c.length, 0)) << "card 0 untouched";
    }
}

TEST_F(PlaybackTest, RecordsReachTheirPortAndCards) {
    struct Case {
        const char* name;
        Op op;
        int port;
        bool all;
        int fpgaUnit, unitPort;  // where the frames go
        size_t frames;
    } cases[] = {
        // FPGA B's answers are not read by the manager: the frame is tried four times.
        {"port 7 is port 1 of FPGA B", {1, 2, 0, 10, {0x09, 0xFF, 0x01, 0x5A}}, 7, false, 1, 1, 4},
        {"registers, all cards at once", {1, 2, 0, 10, {0x09, 0xFF, 0x01, 0x5A}}, 0, true, 0, 0, 1},
        // Activation goes card by card, from the last card down.
        {"activate every card", {3, 1, 0, 10, {0x01}}, 0, true, 0, 0, 3},
        {"save every card", {2, 1, 0, 10, {}}, 1, true, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SetUp();
        int ticks = play(c.op, c.port, 1, c.all, 30000);
        auto& target = board->fpga(c.fpgaUnit).port(c.unitPort);
        EXPECT_EQ(target.framesLog().size(), c.frames) << c.name;
        if (c.fpgaUnit == 0) {
            // The tick count is checked only on FPGA 0, because that is the unit whose answers the
            // manager reads.
            EXPECT_GE(ticks, 0) << c.name;
        }
        for (const Bytes& f : target.framesLog()) {
            // Both type-1 cases here use target 2, whose frames carry 0xA0 at byte 9. The target-1
            // RAM writes in the test above carry 0x60 there.
            if (c.op.type == 1) {
                EXPECT_EQ(f[9], 0xA0) << c.name;
            }
        }
    }
    SetUp();
    // A single register frame sent to all cards (one frame, per the case list) must set the value
    // on each of port 0's three cards.
    ASSERT_GE(play({1, 2, 0, 10, {0x09, 0xFF, 0x01, 0x5A}}, 0, 0, true), 0);
    for (int card = 0; card < 3; ++card) EXPECT_EQ(chain(0).reg(card, 1, 9), 0x5A) << card;
    SetUp();
    ASSERT_GE(play({3, 1, 0, 10, {0x01}}, 0, 0, true), 0);
    std::vector<int> order;
    // The card number is read from byte 0 and the low nibble of byte 1 as a 12-bit value. The
    // order 2, 1, 0 shows that activation starts from the last card.
    for (const Bytes& f : chain(0).framesLog()) order.push_back(f[0] | ((f[1] & 0x0F) << 8));
    EXPECT_EQ(order, (std::vector<int>{2, 1, 0}));
}

TEST_F(PlaybackTest, UnansweredFramesAreRetriedThreeTimesWithinTheirBound) {
    struct Case {
        const char* name;
        Op op;
        size_t frames;  // every packet sent four times; a search once
    } cases[] = {
        {"register write", {1, 2, 0, 100, {0x09, 0xFF, 0x01, 0x5A}}, 4},
        {"RAM in three packets", {1, 1, 0, 100, rcvpkg::pattern(2500, 1)}, 12},
        {"reconfigure", {5, 1, 0, 100, {0x02}}, 4},
        {"search", {7, 1, 0, 100, {0x00}}, 1},
    };
    for (const Case& c : cases) {
        // Each case installs a fresh board on which port 0 drops every frame, so nothing is ever
        // answered.
        auto config = cards({3, 2});
        config.outputs[0].faults.dropEvery = 1;  // the cards never answer
        install(config);
        fpga.MCU_REG_func[0][fpga_manage::kRegState] = fpga_manage::kStateRunning;
        setCount(0, 3);
        int ticks = play(c.op, 0, 1, false, 5000);
        EXPECT_GE(ticks, 0) << c.name << ": the record never ended";
        // The bound allows 11 ticks per frame plus 20. For example, the three-packet RAM write
        // sends 12 frames and must end within 152 ticks.
        EXPECT_LE(ticks, int(c.frames) * 11 + 20) << c.name;
        EXPECT_EQ(chain(0).framesLog().size(), c.frames) << c.name;
    }
}

TEST_F(PlaybackTest, PauseAndUnknownTypesEndTheRecord) {
    // The wait of 500 shows up as 50 ticks beyond the three steps.
    EXPECT_EQ(play({6, 1, 0, 500, {}}, 0, 0, false), 3 + 50);    // three steps to the pause
    EXPECT_GE(play({4, 1, 0, 10, {1, 2}}, 0, 0, false, 10), 0);  // upgrade: nothing to send
    EXPECT_EQ(chain(0).framesLog().size(), 0u);
    // A payload the package does not hold is given up after a few tries.
    fpga.rcv_operate = {0, 1, 2, 4000, 0, 10};
    g_send_para[28] = 20;
    g_send_para[29] = 0;
    int t = 0;
    QString path = writePackage("/data/rcvrecovery", "short", {1, 2});
    while (t < 100 && fpga.load_rcv_xy_operate(path, 0, 0) == 0) ++t;
    EXPECT_LT(t, 100);
    // Nor is a length no frame can carry: it is not even read.
    fpga.rcv_operate = {0, 16, 2, 0xFFFFFFF0u, 0, 10};
    g_send_para[28] = 20;
    t = 0;
    while (t < 100 && fpga.load_rcv_xy_operate(path, 0, 0) == 0) ++t;
    EXPECT_LT(t, 100);
    // Neither unreadable record may send a frame.
    EXPECT_EQ(chain(0).framesLog().size(), 0u);
}

// A screen of two ports, 4 and 2 cards, one of them replaced.
class RecoveryJobTest : public RcvRecoveryTest {
protected:
    // Every output reports this identity, and every configured card in the package carries it, so
    // only the card marked replaced stands out.
    static constexpr uint8_t kIdentity = 7;
    void SetUp() override {
        auto config = cards({4, 2});
        for (auto& o : config.outputs) o.identity = kIdentity;
        config.outputs[0].replaced = 2;
        install(config);
        rcvpkg::Screen screen;
        for (int port = 0; port < 2; ++port) {
            rcvpkg::Port p{static_cast<uint16_t>(port), {}};
            // Port 0 gets four cards and port 1 gets two. Each writes 2500 bytes at 0x2000 with
            // seed 16 * port + card, so port 0's card 2 has seed 2, which the recovery test looks
            // for.
            for (int card = 0; card < (port ? 2 : 4); ++card)
                p.cards.push_back(rcvpkg::configuredCard(kIdentity, 0x2000, 2500,
                                                         static_cast<uint8_t>(16 * port + card)));
            screen.ports.push_back(p);
        }
        package = rcvpkg::build({screen});
        writePackage("/data/rcvrecovery", "QZFX", package);
        runningWithCards();
    }
    Bytes package;
};

TEST_F(RecoveryJobTest, CheckListsTheReplacedCardAndTouchesNothing) {
    ASSERT_TRUE(job().start(RcvRecoveryJob::kCheckKind));
    EXPECT_FALSE(job().start(RcvRecoveryJob::kRecoveryKind));  // one job at a time
    ASSERT_TRUE(finish());
    auto items = job().items();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].port, 0);
    EXPECT_EQ(items[0].card, 2);
    // The replaced card is listed with 0xFF as its answer, while every other card is left out of
    // the list.
    EXPECT_EQ(items[0].answered, 0xFF);
    EXPECT_EQ(fpga.rcv_recovery_state, RcvRecoveryJob::NeedUpdate);
    // Byte 0x41 of the device values mirrors rcv_recovery_state.
    EXPECT_EQ(DeviceValues::build()[0x41], RcvRecoveryJob::NeedUpdate);
    // A check saves no card and writes no memory.
    for (int card = 0; card < 4; ++card) EXPECT_EQ(chain(0).savedCount(card), 0);
    EXPECT_EQ(chain(0).memory(2, 0x2000, 16), Bytes(16, 0));
}

TEST_F(RecoveryJobTest, RecoveryReachesExactlyTheReplacedCard) {
    ASSERT_TRUE(job().start(RcvRecoveryJob::kRecoveryKind));
    ASSERT_TRUE(finish());
    // Only port 0's card 2 gets its data, its identity and one save. Every other card keeps zero
    // memory and no saves.
    EXPECT_EQ(chain(0).memory(2, 0x2000, 2500), rcvpkg::pattern(2500, 2));
    EXPECT_EQ(chain(0).identity(2), kIdentity);
    EXPECT_EQ(chain(0).savedCount(2), 1);
    for (int port = 0; port < 2; ++port)
        for (int card = 0; card < (port ? 2 : 4); ++card) {
            if (port == 0 && card == 2) continue;
            EXPECT_EQ(chain(port).memory(card, 0x2000, 2500), Bytes(2500, 0))
                << port << "/" << card;
            EXPECT_EQ(chain(port).savedCount(card), 0) << port << "/" << card;
        }
    // The check after the replay finds nothing left to do.
    EXPECT_TRUE(job().items().isEmpty());
    EXPECT_EQ(fpga.rcv_recovery_state, RcvRecoveryJob::Idle);
}

TEST_F(RecoveryJobTest, SilentCardsAndMissingPackagesEndTheJob) {
    board->fpga().port(0).setFaults({1, false, 0});  // port 0 stops answering
    ASSERT_TRUE(job().start(RcvRecoveryJob::kCheckKind));
    // Every card is given its bound once: 4 silent cards, then port 1.
    ASSERT_TRUE(finish(4 * (RcvRecoveryJob::kIdentityTicks + 5) + 200));
    // Cards that never answer are not listed as needing recovery.
    EXPECT_TRUE(job().items().isEmpty());
    // The manager goes on with its idle duties.
    board->fpga().port(0).setFaults({});
    // With the package gone, a recovery must end within 10 ticks in the Failed state. That state
    // is also mirrored in device value 0x41.
    QFile::remove(Paths::map("/data/rcvrecovery/QZFX"));
    ASSERT_TRUE(job().start(RcvRecoveryJob::kRecoveryKind));
    ASSERT_TRUE(finish(10));
    EXPECT_EQ(fpga.rcv_recovery_state, RcvRecoveryJob::Failed);
    EXPECT_EQ(DeviceValues::build()[0x41], RcvRecoveryJob::Failed);
}

// A smart-mapping package has no screens, only operations, and each one goes to every card on both
// ports. The refused type-8 entry is skipped without stopping the two operations around it.
TEST_F(RecoveryJobTest, SmartMappingLoadPlaysItsOperationsToEveryCard) {
    rcvpkg::Options o;
    o.smartOps.push_back({1, 1, 0x180, 20, {0x10, 0x20, 0x30, 0x40}});
    o.smartOps.push_back({8, 1, 0, 0, {}});  // refused, the others still go
    o.smartOps.push_back({1, 2, 0, 20, {0x03, 0x0F, 0x01, 0x09}});
    QString path = writePackage("/data/smartmapping", "map.bin", rcvpkg::build({}, o));
    ASSERT_TRUE(job().start(RcvRecoveryJob::kLoadKind, path));
    ASSERT_TRUE(finish());
    for (int port = 0; port < 2; ++port)
        for (int card = 0; card < (port ? 2 : 4); ++card) {
            EXPECT_EQ(chain(port).memory(card, 0x180, 4), (Bytes{0x10, 0x20, 0x30, 0x40}))
                << port << "/" << card;
            EXPECT_EQ(chain(port).reg(card, 1, 3), 0x09) << port << "/" << card;
        }
    EXPECT_EQ(fpga.rcv_recovery_state, RcvRecoveryJob::Idle);
}

}  // namespace
