/*
 * Gives each cloud-command test a fresh TestRoot and message_deal_4g handler. It fills g_4G_RAM
 * with the modem's version and identities. run wraps one command as a request body for
 * message_deal_4G, then decodes the reply written back into the same buffer.
 */
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/global.h"
#include "protocol/protocol_phy.h"
#include "tests/support/test_root.h"
#include "wireless/cloud_upload.h"
#include "wireless/message_deal_4g.h"

// The cloud commands on an empty device, with a modem that reported its
// identities in g_4G_RAM.
class CloudTest : public ::testing::Test {
protected:
    struct Out {
        int length = 0;
        uint8_t status = 0xFF;
        uint8_t selector = 0xFF;
        std::string text;
    };

    static constexpr const char* kIccid = "89860012345678901234";
    static constexpr const char* kImsi = "460001234567890";
    static constexpr const char* kImei = "861234567890123";

    void SetUp() override {
        // Layout set here: byte 0 holds the 0xAA mark, bytes 1 to 4 the BCD version, 5 to 24 the
        // ICCID, 25 to 39 the IMSI and 40 to 54 the IMEI. Each string is stored without its NUL.
        std::memset(g_4G_RAM, 0, sizeof g_4G_RAM);
        g_4G_RAM[0] = 0xAA;
        const uint8_t version[] = {0x01, 0x02, 0x03, 0x04};  // BCD: 1020304
        std::memcpy(g_4G_RAM + 1, version, 4);
        std::memcpy(g_4G_RAM + 5, kIccid, 20);
        std::memcpy(g_4G_RAM + 25, kImsi, 15);
        std::memcpy(g_4G_RAM + 40, kImei, 15);
    }

    Out run(uint8_t selector, const std::string& text, const std::vector<uint8_t>& data = {}) {
        // The handler writes its reply into body, so the buffer has kMaxBody + 1 zeroed bytes, not
        // just the request size. The request has 0xC4 at byte 9, the selector at 10, and the text
        // and then the data from 11.
        std::vector<uint8_t> body(Frame::kMaxBody + 1, 0);
        body[9] = 0xC4;
        body[10] = selector;
        std::memcpy(body.data() + 11, text.data(), text.size());
        std::copy(data.begin(), data.end(), body.begin() + 11 + long(text.size()));
        Out out;
        out.length = deal.message_deal_4G(body.data(), 11 + text.size() + data.size());
        // The reply replaces the request: status at byte 10, selector at 11 and text from 12, with
        // a text length of the returned length less 3. A length below 3, such as an unknown
        // selector's 2, leaves text empty.
        out.status = body[10];
        out.selector = body[11];
        if (out.length >= 3)
            out.text.assign(reinterpret_cast<const char*>(body.data() + 12),
                            size_t(out.length - 3));
        return out;
    }
    std::string reply(uint8_t selector, const std::string& text,
                      const std::vector<uint8_t>& data = {}) {
        return run(selector, text, data).text;
    }

    QByteArray caFile() const { return root.readFile(message_deal_4g::kCaFile); }

    static std::string crcText(const std::vector<uint8_t>& data) {
        char hex[16];
        // Formats the CRC as eight lowercase, zero-padded hex digits.
        std::snprintf(hex, sizeof hex, "%08x", cloudCrc32(data.data(), data.size()));
        return hex;
    }

    TestRoot root;
    message_deal_4g deal;
};
