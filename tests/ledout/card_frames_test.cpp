// Receiving-card frames: building, sending out of a port, reading answers and
// the pass-through of PC frames, against the FPGA model and its cards.
#include <functional>
#include <thread>

#include "core/utils.h"
#include "tests/ledout/led_fixture.h"

namespace {

// Each test starts with sending card 0 running and with answers for link 2 collected in `answers`.
class CardFramesTest : public LedTest {
protected:
    void SetUp() override {
        LedTest::SetUp();
        running();
    }
    // Sets card 0's state register to running, sends each answer body on link 2 into `answers`,
    // and sets the pass-through port to 2. It is called again after `install`, and tests reset the
    // port global themselves because an answer sets it to 0xFF.
    void running() {
        fpga.MCU_REG_func[0][fpga_manage::kRegState] = fpga_manage::kStateRunning;
        fpga_manage::setAnswerSink(2, [this](const Bytes& body) { answers.push_back(body); });
        g_passby_trans_port = 2;
    }
    // The sink is removed before the base teardown, because its lambda captures this fixture.
    void TearDown() override {
        fpga_manage::setAnswerSink(2, nullptr);
        LedTest::TearDown();
    }
    // Stores a port's card count low byte first at that port's offset in card 0's parameter RAM;
    // for example, n = 0x0102 puts 0x02 then 0x01.
    void setCount(int port, uint16_t n) {
        int at = fpga_manage::cardCountOffset(port);
        fpga.MCU_RAM_PARA_func[0][at] = static_cast<uint8_t>(n);
        fpga.MCU_RAM_PARA_func[0][at + 1] = static_cast<uint8_t>(n >> 8);
    }
    // A PC frame: destination, routing class, port byte, command, payload.
    static Bytes pcFrame(uint16_t dest, uint8_t routing, uint8_t portByte, uint8_t command,
                         Bytes payload = {}) {
        // Destination low byte first, then fixed bytes, the routing class at index 6, the port
        // byte at 7 and the command at 9. The payload follows, and a BCC over all bytes so far is
        // appended last.
        Bytes f = {static_cast<uint8_t>(dest),
                   static_cast<uint8_t>(dest >> 8),
                   0x10,
                   0xF0,
                   0x10,
                   0x21,
                   routing,
                   portByte,
                   0x00,
                   command};
        for (uint8_t b : payload) f.push_back(b);
        f.push_back(Utils::BCC(f.data(), f.size()));
        return f;
    }
    static bool bccOk(const Bytes& f) {
        // An empty frame fails; otherwise the BCC of all but the last byte must equal the last
        // byte.
        return !f.empty() && Utils::BCC(f.data(), f.size() - 1) == f.back();
    }
    void service(int times = 1) {
        // Each call runs card 0's interrupt handler once, which is when card answers reach the
        // sink or `card_reply`.
        for (int i = 0; i < times; ++i) fpga.reg_IRQ_Dealwith(0, 0);
    }
    std::vector<Bytes> answers;
};

// Every builder must set the source 0xF000, the fixed bytes at 5 and 6, its port byte and command
// code, and a closing BCC, and must record its length in g_send_para[12..13]. For example, writing
// 4 RAM bytes to port 2, card 5 gives destination 0x2005 and 23 bytes, while the "all" form gives
// 0x0FFF.
TEST_F(CardFramesTest, BuildersLayOutHeaderLengthAndCheckByte) {
    const uint8_t data[4] = {1, 2, 3, 4};
    struct Case {
        const char* name;
        std::function<int(uint8_t*)> build;
        uint16_t dest;
        uint8_t portByte;
        uint8_t code;
        int length;
    } cases[] = {
        {"write ram",
         [&](uint8_t* b) { return fpga.load_write_ram_cmd_create(2, 5, 0x180, data, 4, b, false); },
         0x2005, 3, 0x60, 23},
        {"write ram all",
         [&](uint8_t* b) { return fpga.load_write_ram_cmd_create(2, 5, 0x180, data, 4, b, true); },
         0x0FFF, 3, 0x60, 23},
        {"save", [&](uint8_t* b) { return fpga.save_para_cmd_create(b, 1); }, 0x0FFF, 2, 0x81, 13},
        {"write reg",
         [&](uint8_t* b) { return fpga.load_write_reg_cmd_create(3, 7, data, 4, b, false); },
         0x3007, 0, 0xA0, 15},
        {"search", [&](uint8_t* b) { return fpga.load_search_rxc_cmd_create(5, data, 2, b); },
         0x1FFE, 6, 0x10, 13},
        {"activate",
         [&](uint8_t* b) { return fpga.rcv_active_firmware_cmd_create(0, 1, data, 3, b); }, 0x0001,
         1, 0xB4, 14},
        {"mapping", [&](uint8_t* b) { return fpga.mapping_enable_cmd_create(4, b); }, 0x0FFF, 5,
         0xA0, 15},
        {"save to flash",
         [&](uint8_t* b) { return fpga.save_para2flash_cmd_create(1, 9, b, false); }, 0x1009, 0,
         0x81, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t buf[64];
        int n = c.build(buf);
        ASSERT_EQ(n, c.length);
        EXPECT_EQ(buf[0] | (buf[1] << 8), c.dest);
        EXPECT_EQ(buf[2] | (buf[3] << 8), 0xF000);
        EXPECT_EQ(buf[5], 0x67);
        EXPECT_EQ(buf[6], 0x01);
        EXPECT_EQ(buf[7], c.portByte);
        EXPECT_EQ(buf[9], c.code);
        EXPECT_EQ(buf[n - 1], Utils::BCC(buf, static_cast<size_t>(n - 1)));
        EXPECT_EQ(g_send_para[12] | (g_send_para[13] << 8), n);
    }
    // Too long for a card frame: nothing is built.
    uint8_t buf[1100];
    Bytes big(1100);
    // 1010 data bytes are more than a card frame holds, so the builder returns 0.
    EXPECT_EQ(fpga.load_write_ram_cmd_create(0, 0, 0, big.data(), 1010, buf, false), 0);
}

// Ports share RAM banks in pairs: bank 3 + 2*(port/2), so port 5 uses bank 7. Each pair has its
// own low-length register, and register 27 holds two high bits per pair at shift 2*(port/2).
// Register 132 gets the port's start bit. For length 300, the last index 299 is 0x12B: 0x2B goes
// in the low register and 1 in the high bits.
TEST_F(CardFramesTest, TransmitUsesThePortsBufferLengthRegistersAndStartBit) {
    struct Case {
        int port;
        size_t length;
        int bank;
        int lowReg;
        int highShift;
    } cases[] = {{5, 300, 7, 136, 4}, {0, 300, 3, 26, 0}, {3, 20, 5, 134, 2}, {1, 1024, 3, 26, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        uint8_t frame[1024];
        Bytes data(1024, 0x3C);
        // 19 bytes of frame around `length - 19` data bytes give exactly `length`, as the assert
        // below confirms.
        int n = fpga.load_write_ram_cmd_create(c.port, 0, 0, data.data(),
                                               static_cast<int>(c.length) - 19, frame, false);
        ASSERT_EQ(static_cast<size_t>(n), c.length);
        uint64_t seen = board->fpga().port(c.port).framesSeen();
        fpga.Send_to_port(frame, c.length, c.port, 0);
        EXPECT_EQ(board->fpga().ram(c.bank, 0, c.length), Bytes(frame, frame + c.length));
        uint32_t last = static_cast<uint32_t>(c.length - 1);
        EXPECT_EQ(board->fpga().reg(c.lowReg), last & 0xFF);
        EXPECT_EQ((board->fpga().reg(27) >> c.highShift) & 3u, (last >> 8) & 3u);
        EXPECT_EQ(board->fpga().reg(132), 1u << c.port);
        EXPECT_EQ(board->fpga().port(c.port).framesSeen(), seen + 1);
    }
}

// Classes 0, 1 and 3 are routed, and 2 and 0x80 are dropped. Class 1 with port byte 6 goes to port
// 5. Class 1 with port byte 0 falls back to the destination's top bits, so 0x3001 goes to port 3.
// The frame in RAM has bits 4-5 of byte 1 rewritten, for example to 1 for port 5, and a BCC that
// still checks out.
TEST_F(CardFramesTest, PassThroughRoutesByClassAndPortByte) {
    struct Case {
        uint8_t routing;
        uint8_t portByte;
        uint16_t dest;
        int port;  // -1: dropped
        uint8_t portBits;
    } cases[] = {
        {0, 3, 0x0002, 2, 2}, {0, 0, 0x0001, 0, 0},  {1, 6, 0x0000, 5, 1},     {3, 4, 0x0000, 3, 3},
        {1, 0, 0x3001, 3, 3}, {2, 1, 0x0000, -1, 0}, {0x80, 1, 0x0000, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.routing) << "/" << int(c.portByte));
        board->fpga().resetCounters();
        Bytes f = pcFrame(c.dest, c.routing, c.portByte, 0xA0, {1, 0xFF, 1, 9});
        // Returns 1 when the frame is taken and 0 when it is dropped.
        int accepted = fpga.Dealwith1_PC_to_eth(f.size(), f.data());
        if (c.port < 0) {
            EXPECT_EQ(accepted, 0);
            EXPECT_EQ(board->fpga().counters().framesSent, 0u);
            continue;
        }
        EXPECT_EQ(accepted, 1);
        EXPECT_EQ(board->fpga().reg(132), 1u << c.port);
        Bytes sent = board->fpga().ram(3 + 2 * (c.port / 2), 0, f.size());
        EXPECT_EQ((sent[1] >> 4) & 3, c.portBits);
        EXPECT_TRUE(bccOk(sent));
    }
}

TEST_F(CardFramesTest, CardAnswerComesBackToTheLinkWithItsPort) {
    struct Case {
        uint16_t dest;
        uint8_t routing, portByte;
        uint8_t answerPortByte;  // what the tool sees in byte 7
        int port;
    } cases[] = {
        {0x0002, 1, 6, 6, 5},  // card 2 of port 5, by the port byte
        {0x0003, 0, 0, 1, 0},  // no port byte: port 0 as sent
        {0x3000, 1, 0, 4, 3},  // no port byte: the destination's port bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dest);
        answers.clear();
        g_passby_trans_port = 2;
        // The payload is a register write; after the answer, the card on that port must hold 0x5A.
        Bytes f = pcFrame(c.dest, c.routing, c.portByte, 0xA0, {7, 0xFF, 1, 0x5A});
        ASSERT_EQ(fpga.Dealwith1_PC_to_eth(f.size(), f.data()), 1);
        service();
        ASSERT_EQ(answers.size(), 1u);
        const Bytes& a = answers[0];
        EXPECT_TRUE(bccOk(a));
        // The answer comes from 0xF010 and repeats the destination's low 12 bits. Byte 7 is the
        // port plus one in every case: port 5 gives 6, port 0 gives 1, port 3 gives 4.
        EXPECT_EQ(a[0] | (a[1] << 8), 0xF010);
        EXPECT_EQ((a[2] | (a[3] << 8)) & 0x0FFF, c.dest & 0x0FFF);
        EXPECT_EQ(a[7], c.answerPortByte);
        EXPECT_EQ(a[10], 0);
        EXPECT_EQ(fpga.answer_ready, 1);
        EXPECT_EQ(g_passby_trans_port, 0xFF);
        EXPECT_EQ(board->fpga().port(c.port).reg(c.dest & 0x0FFF, 1, 7), 0x5A);
    }
}

// Only ports 0 and 3 have counts set. A broadcast to 0x0FFF with port byte 0xFF waits for both, so
// nothing comes out until port 3's 30 ms delay has passed. Then exactly one merged answer comes,
// still addressed 0x0FFF, and three more services add none.
TEST_F(CardFramesTest, AllPortsAnswerIsMergedOnceEveryPortWithCardsAnswered) {
    auto config = cards({1, 0, 0, 2});
    config.outputs[3].faults.delayMs = 30;  // port 3 answers late
    // The running state and answer sink are set again after the new configuration is installed.
    install(config);
    running();
    setCount(0, 1);
    setCount(3, 2);
    Bytes f = pcFrame(0x0FFF, 1, 0xFF, 0xA0, {1, 0xFF, 1, 3});
    ASSERT_EQ(fpga.Dealwith1_PC_to_eth(f.size(), f.data()), 1);
    service();
    EXPECT_TRUE(answers.empty());  // port 0 answered, port 3 not yet
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    service();
    ASSERT_EQ(answers.size(), 1u);
    const Bytes& a = answers[0];
    EXPECT_EQ(a[2] | (a[3] << 8), 0x0FFF);
    EXPECT_EQ(a[7], 0xFF);
    EXPECT_TRUE(bccOk(a));
    service(3);
    EXPECT_EQ(answers.size(), 1u);
}

TEST_F(CardFramesTest, OversizedFramesAreRefusedWholeLargestOneGoesOut) {
    // A PC frame adds 11 bytes to its payload: 10 header bytes and the BCC. So 1013 payload bytes
    // make 1024, which is refused whole, and 1012 make 1023, which goes unchanged into bank 3 as
    // port 0's frame.
    Bytes payload(1024 - 11);
    Bytes big = pcFrame(0x0000, 1, 1, 0x84, payload);
    ASSERT_EQ(big.size(), 1024u);
    EXPECT_EQ(fpga.Dealwith1_PC_to_eth(big.size(), big.data()), 0);
    payload.pop_back();
    Bytes largest = pcFrame(0x0000, 1, 1, 0x84, payload);
    board->fpga().resetCounters();
    EXPECT_EQ(fpga.Dealwith1_PC_to_eth(largest.size(), largest.data()), 1);
    EXPECT_EQ(board->fpga().ram(3, 0, largest.size()), largest);
    service();
    EXPECT_EQ(answers.size(), 1u);
    // A sending card that is not running takes nothing.
    fpga.MCU_REG_func[0][fpga_manage::kRegState] = 0;
    board->fpga().resetCounters();
    EXPECT_EQ(fpga.Dealwith1_PC_to_eth(largest.size(), largest.data()), 0);
    EXPECT_EQ(board->fpga().counters().transactions, 0u);
}

TEST_F(CardFramesTest, FaultyCardsNeitherHangNorCrashTheReader) {
    // Port 0 sends garbage, port 1 drops every answer, and port 2 answers 30 ms late. Each case
    // uses its own port byte, 1 to 3, and the reader must carry on after each one.
    auto config = cards({2, 2, 2});
    config.outputs[0].faults.garbage = true;
    config.outputs[1].faults.dropEvery = 1;
    config.outputs[2].faults.delayMs = 30;
    install(config);
    running();

    Bytes f = pcFrame(0x0000, 1, 1, 0xA0, {1, 0xFF, 1, 3});
    fpga.Dealwith1_PC_to_eth(f.size(), f.data());
    service();
    ASSERT_EQ(answers.size(), 1u);  // forwarded as it came: the tool checks it
    EXPECT_FALSE(bccOk(answers[0]));
    EXPECT_EQ(fpga.MCU_REG_func[0][85], 1);

    // The garbage answer set the pass-through port to 0xFF, so it is set back to 2 before the next
    // frame.
    g_passby_trans_port = 2;
    f = pcFrame(0x0000, 1, 2, 0xA0, {1, 0xFF, 1, 3});
    fpga.Dealwith1_PC_to_eth(f.size(), f.data());
    // The dropped answer gives nothing even after three services, so the count stays at one.
    service(3);
    EXPECT_EQ(answers.size(), 1u);

    f = pcFrame(0x0000, 1, 3, 0xA0, {1, 0xFF, 1, 3});
    fpga.Dealwith1_PC_to_eth(f.size(), f.data());
    service();
    EXPECT_EQ(answers.size(), 1u);  // not there yet
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    service();
    EXPECT_EQ(answers.size(), 2u);
}

TEST_F(CardFramesTest, ControllerAnswersAreKeptNotForwarded) {
    uint8_t frame[64];
    const uint8_t reg[4] = {4, 0xFF, 1, 0x77};
    int n = fpga.load_write_reg_cmd_create(0, 1, reg, 4, frame, false);
    // A frame built by the controller and sent with g_send_para[6] cleared gets an answer that
    // stays in `card_reply`, starting with 0xA0 and then 0, and never reaches the sink.
    g_send_para[6] = 0;
    fpga.Send_to_port(frame, static_cast<size_t>(n), 0, 0);
    service();
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(fpga.card_reply_ready, 1);
    EXPECT_EQ(fpga.card_reply[0], 0xA0);
    EXPECT_EQ(fpga.card_reply[1], 0);
}

}  // namespace
