/*
 * Writes (0x60) and reads (0x61) local RAM by protocol address and checks each region in turn. The
 * regions are the parameter image below 0x1000, the user mode records above it, the video service
 * area, the read-only identification and screenshot blocks, the device values and a 256-byte
 * window onto g_4G_RAM. Reads may run across region ends and gaps, which read as 0. A write that
 * runs past its region is refused.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "protocol/screenshot.h"
#include "tests/protocol/protocol_fixture.h"
#include "video/service_area.h"

namespace {

using Bytes = std::vector<uint8_t>;

class LocalRamTest : public ProtocolTest {
protected:
    uint8_t write(uint32_t address, const Bytes& data) {
        Request r = Request::local(0x60);
        r.block(address, static_cast<uint16_t>(data.size())).bytes(data);
        EXPECT_EQ(r.send(), 1);
        return r.status();
    }
    Bytes read(uint32_t address, uint16_t n) {
        Request r = Request::local(0x61);
        r.block(address, n);
        EXPECT_EQ(r.send(), n + 1);
        EXPECT_EQ(r.status(), 0);
        return r.data(n);
    }
};

// 0x1FFE with 3 bytes crosses from mode 1's record into mode 2's and is refused. 0x600000 and
// 0x800000 take no writes at all.
TEST_F(LocalRamTest, WriteRanges) {
    struct Case {
        uint32_t address;
        uint16_t n;
        uint8_t status;
    } cases[] = {
        {0x0FFF, 1, 0},     {0x0FFF, 2, 1},     {0x0FFE, 2, 0},     {0x0000, 0, 0},
        {0x10FFF, 1, 0},    {0x11000, 1, 1},    {0x1FFE, 3, 1},     {0xA1000000, 256, 0},
        {0xA10000FF, 1, 0}, {0xA10000FF, 2, 1}, {0xA1000100, 1, 1}, {0x600000, 1, 1},
        {0x800000, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(write(c.address, Bytes(c.n, 0x42)), c.status);
    }
    EXPECT_EQ(byteAt(0x0FFF), 0x42);
    EXPECT_EQ(g_4G_RAM[255], 0x42);
}

TEST_F(LocalRamTest, RefusedWriteChangesNothing) {
    putByte(0x0FFF, 7);
    EXPECT_EQ(write(0x0FFF, {1, 2}), 1);
    EXPECT_EQ(byteAt(0x0FFF), 7);
}

// 0x3005 names mode 3 (bits 12-19) at offset 5, which is held in the zero-based record 2. Mode 2's
// record stays untouched.
TEST_F(LocalRamTest, UserModeAddressesNameModeAndOffset) {
    EXPECT_EQ(write(0x3005, {1, 2, 3, 4}), 0);
    const KelRamPara::ModeRecord mode3 = ram.modeRecord(2);
    EXPECT_EQ(Bytes(mode3.begin() + 5, mode3.begin() + 9), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(read(0x3005, 4), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(ram.modeRecord(1)[5], 0);
}

TEST_F(LocalRamTest, ReadsStraddleRegions) {
    putByte(0x0FFF, 0x11);
    putByte(0x1000, 0x22);
    putByte(0x10FFF, 0x33);
    EXPECT_EQ(read(0x0FFF, 2), (Bytes{0x11, 0x22}));
    // Past the last mode byte, 0x10FFF, the read continues with 0 instead of being refused.
    EXPECT_EQ(read(0x10FFF, 2), (Bytes{0x33, 0}));
    ram.setLocalReg(37, 0x80);
    EXPECT_EQ(read(0x60087F, 2), (Bytes{0, 0x80}));  // gap after block B, then descriptor
    EXPECT_EQ(read(0x600C7F, 2), (Bytes{ram.localReg(1060), 0}));
}

TEST_F(LocalRamTest, IdentificationBlocks) {
    g_kel_max_pixel = 0x01020304;
    g_4G_RAM[0] = 0xAA;
    EXPECT_EQ(read(0x600000, 5), (Bytes{3, 9, 9, 8, 0}));
    Bytes a = read(0x600040, 56);
    // g_kel_max_pixel 0x01020304 appears least significant byte first, at offsets 12 to 15.
    EXPECT_EQ(Bytes(a.begin(), a.begin() + 16),
              (Bytes{15, 0, 16, 0, 0xFC, 0x1F, 0xFC, 0x1F, 0x40, 0, 0x40, 0, 4, 3, 2, 1}));
    // Byte 54 is 1 while g_4G_RAM[0] holds 0xAA, and 0 once it is cleared, as checked below.
    EXPECT_EQ(Bytes(a.begin() + 50, a.end()), (Bytes{0x40, 1, 0xF0, 0, 1, 0}));
    Bytes b = read(0x600440, 100);
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 7), (Bytes{0x52, 0x8D, 25, 0, 12, 0, 1}));
    EXPECT_EQ(Bytes(b.begin() + 96, b.end()), (Bytes{15, 15, 3, 3}));
    g_4G_RAM[0] = 0;
    EXPECT_EQ(read(0x600040 + 54, 1), Bytes{0});
}

TEST_F(LocalRamTest, DeviceValues) {
    EXPECT_EQ(read(0xA0000004, 4), (Bytes{0x52, 0x8D, 0x3C, 0x0B}));
    EXPECT_EQ(read(0xA0000000, 1), Bytes{0xAA});
    fpga.power_up_step[0] = 5;
    // Once power_up_step[0] moves off the fixture's finished value, the same byte reads 0.
    EXPECT_EQ(read(0xA0000000, 1), Bytes{0});

    set(ImageMap::kLedWidth, 0x0780);
    set(ImageMap::kLedHeight, 0x0438);
    g_eMov_cloudserverip = "1.2.3.4";
    g_eMov_cloudserverport = 0x1389;
    g_eMov_clouduserid = "u";
    g_eMov_controllername = "";
    EXPECT_EQ(read(0xA0000080, 20), (Bytes{0x07, 0x80, 0x04, 0x38, 7, '1', '.', '2', '.', '3',
                                           '.',  '4',  0x89, 0x13, 1, 'u', 0,   0,   0,   0}));
    EXPECT_EQ(read(0xA0000FFF, 2), (Bytes{0, 0}));
}

TEST_F(LocalRamTest, ScreenshotHeaderWithoutGui) {
    uint32_t length = Screenshot::length();
    Bytes header = read(0x800000, 16);
    // Marker 0xAA 0xAA, then width 320 and height 240 as little-endian 16-bit values.
    EXPECT_EQ(Bytes(header.begin(), header.begin() + 12),
              (Bytes{0xAA, 0xAA, 0x40, 0x01, 0xF0, 0x00, 0x18, 0, 0, 0, 0, 0}));
    uint32_t reported = header[12] | header[13] << 8 | header[14] << 16 | header[15] << 24;
    EXPECT_EQ(reported, length);
}

TEST_F(LocalRamTest, TransferBufferStartsWithMarker) {
    fileBuf_tarvo[0] = fileBuf_tarvo[1] = 0;
    fileBuf_tarvo[2] = 0x89;
    fileBuf_tarvo[0x1FFFFF] = 0x77;
    // The first two bytes come from the marker, not from the buffer's zeros. 0x800080 plus
    // 0x1FFFFF is 0xA0007F, the buffer's last byte, and a 0 follows it.
    EXPECT_EQ(read(0x800080, 3), (Bytes{0xAA, 0xAA, 0x89}));
    EXPECT_EQ(read(0xA0007F, 2), (Bytes{0x77, 0}));
}

TEST_F(LocalRamTest, FourGBlockRoundTrip) {
    EXPECT_EQ(write(0xA1000010, {9, 8, 7}), 0);
    EXPECT_EQ(read(0xA100000F, 5), (Bytes{0, 9, 8, 7, 0}));
}

TEST_F(LocalRamTest, VideoServiceBytes) {
    // Written by a PC tool for the video drivers, read back with what they report.
    EXPECT_EQ(write(0x12000 + 64, {0x30, 0x00}), 0);
    // Offset n from 0x12000 is service byte n, and the area ends at 0x120FF.
    EXPECT_EQ(ServiceArea::get(64), 0x30);
    ServiceArea::set(102, 0x2F);
    EXPECT_EQ(read(0x12000 + 101, 3), (Bytes{ServiceArea::get(101), 0x2F, ServiceArea::get(103)}));
    EXPECT_EQ(write(0x120FF, {1}), 0);
    EXPECT_EQ(write(0x120FF, {1, 2}), 1);  // past the end
    EXPECT_EQ(write(0x12100, {1}), 1);
}

TEST_F(LocalRamTest, ReadOfNothingAnswersStatusAlone) {
    Request r = Request::local(0x61);
    r.block(0x800000, 0);
    EXPECT_EQ(r.send(), 1);
    EXPECT_EQ(r.status(), 0);
}

}  // namespace
