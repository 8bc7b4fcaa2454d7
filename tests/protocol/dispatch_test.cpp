/*
 * Sends malformed local requests through the dispatcher and checks how each is answered. Codes
 * without a handler answer nothing, and a request cut before the end of its header is dropped.
 * Every handler given a body that stops short of its fields answers with status 1 while byteAt(0)
 * stays as it was.
 */
#include <gtest/gtest.h>

#include "tests/protocol/protocol_fixture.h"

namespace {

class DispatchTest : public ProtocolTest {};

TEST_F(DispatchTest, CodesWithoutHandlerAnswerNothing) {
    for (uint8_t code : {0x55, 0x00, 0xC4, 0xFF}) {
        Request r = Request::local(code);
        r.u8(1).u8(2).u8(3);
        // send() returns the answer's length, so 0 means the code was not answered at all.
        EXPECT_EQ(r.send(), 0) << "code " << int(code);
    }
}

TEST_F(DispatchTest, BodyShorterThanHeaderIsIgnored) {
    Request r = Request::local(0xA1);
    EXPECT_EQ(r.cut(9).send(), 0);
}

// Each handler refuses a body that ends before the fields it needs, without
// reading past it: the byte after the body is a valid-looking field.
struct ShortCase {
    const char* name;
    uint8_t code;
    std::vector<uint8_t> payload;
    // Length of the whole request kept by cut(); the payload starts at byte 10, so
    // write_register's four payload bytes end at 14 and a cut at 13 drops the last one.
    size_t cut;
    // Expected length of the refusal: 2 for read_ram, 1 for every other case.
    int answer;
};

TEST_F(DispatchTest, ShortBodiesAreRefused) {
    const ShortCase cases[] = {
        {"write_register", 0xA0, {12, 0xFF, 0, 0}, 13, 1},
        {"read_register", 0xA1, {5}, 10, 1},
        {"read_register 4 echo", 0xA1, {4, 7}, 11, 1},
        {"erase", 0x70, {0, 0, 0, 2, 1, 1}, 15, 1},
        {"write flash header", 0x71, {0, 0, 0, 2, 1, 0, 0, 0, 0xAB}, 17, 1},
        {"write flash data", 0x71, {0, 0, 0, 2, 2, 0, 0, 0, 0xAB, 0xCD}, 19, 1},
        {"read flash", 0x72, {0, 0, 0, 2, 1, 0}, 15, 1},
        {"write_ram header", 0x60, {0, 0, 0, 0, 1, 0, 0, 0, 9}, 17, 1},
        {"write_ram data", 0x60, {0, 0, 0, 0, 2, 0, 0, 0, 9, 9}, 19, 1},
        {"read_ram", 0x61, {0, 0, 0, 0, 1, 0}, 15, 2},
        {"single para", 0xB0, {0x31, 0, 6, 50}, 13, 1},
        {"clock", 0x87, {0x24, 0x20, 0x03, 0x05, 0x09, 0x07, 0x01}, 16, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Snapshot to show that the refused request changed nothing at byteAt(0).
        uint8_t before = byteAt(0);
        Request r = Request::local(c.code);
        r.bytes(c.payload).cut(c.cut);
        EXPECT_EQ(r.send(), c.answer);
        EXPECT_EQ(r.status(), 1);
        EXPECT_EQ(byteAt(0), before);
    }
}

}  // namespace
