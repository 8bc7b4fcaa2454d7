// Certificate uploads from the cloud: pieces in any order, a cancelled
// upload, every error code, and hostile offsets, lengths and names.
#include "tests/wireless/cloud_fixture.h"

namespace {

using M = message_deal_4g;

// Byte i is i*7+3 cut to 8 bits, so neighbours always differ by 7 modulo 256 (byte 0 is 3, byte 1
// is 10, byte 37 is 262-256 = 6); a piece stored at the wrong offset changes the file and its CRC.
std::vector<uint8_t> certificate(size_t size) {
    std::vector<uint8_t> c(size);
    for (size_t i = 0; i < size; ++i) c[i] = uint8_t(i * 7 + 3);
    return c;
}

// Builds the request line for one piece of file 101, with offset and extlength in decimal and a
// closing CR LF so that the piece's bytes follow the line.
std::string piece(size_t offset, size_t length) {
    return "sendFileData fileid:101 offset:" + std::to_string(offset) +
           " extlength:" + std::to_string(length) + "\r\n";
}

// Copies c[offset, offset+length); callers keep offset+length within c.size(), because nothing
// here checks it.
std::vector<uint8_t> slice(const std::vector<uint8_t>& c, size_t offset, size_t length) {
    return std::vector<uint8_t>(c.begin() + long(offset), c.begin() + long(offset + length));
}

class CloudUploadTest : public CloudTest {
protected:
    // The success line each transfer step returns, carrying the file ID 101 that the pieces and
    // the end request then name.
    const std::string ok(const char* name) { return std::string(name) + " 200 fileID:101\r\n"; }
    // Starts an upload of the given length under the name root.pem; if the reply differs, the
    // ASSERT records a fatal failure and returns from this helper.
    void begin(size_t length) {
        ASSERT_EQ(
            reply(M::kSendFile, "sendFile filename:root.pem filelen:" + std::to_string(length)),
            ok("sendFile"));
    }
    // Sends the closing request with the announced length and the CRC text, and returns the reply
    // so that tests can compare error lines.
    std::string end(size_t length, const std::string& crc) {
        return reply(M::kSendFileEnd,
                     "sendFileEnd fileid:101 filelen:" + std::to_string(length) + " crc32:" + crc);
    }
};

TEST_F(CloudUploadTest, PiecesOutOfOrder) {
    std::vector<uint8_t> cert = certificate(3000);
    begin(cert.size());
    // Each pair is offset and length; the tail comes first, and the last piece overlaps bytes
    // already written, yet received() ends at 3000, so overlapping bytes are not counted twice.
    const size_t order[][2] = {{2998, 2}, {1499, 1499}, {0, 1499}, {1499, 100}};  // last one again
    for (auto& p : order)
        ASSERT_EQ(reply(M::kSendFileData, piece(p[0], p[1]), slice(cert, p[0], p[1])),
                  ok("sendFileData"));
    EXPECT_EQ(deal.upload().received(), cert.size());
    EXPECT_EQ(end(cert.size(), crcText(cert)), ok("sendFileEnd"));
    // Only after a successful end does the stored CA file hold the certificate, byte for byte.
    EXPECT_EQ(caFile(), QByteArray(reinterpret_cast<const char*>(cert.data()), int(cert.size())));
    // The upload is over: more data belong to no file.
    EXPECT_EQ(reply(M::kSendFileData, piece(0, 1), {1}),
              "sendFileData 330 extLength:16\r\nInvaild file ID.");
}

TEST_F(CloudUploadTest, CancelledHalfWayKeepsTheStoredFile) {
    ASSERT_TRUE(root.writeFile(M::kCaFile, "old certificate"));
    std::vector<uint8_t> cert = certificate(2000);
    begin(cert.size());
    ASSERT_EQ(reply(M::kSendFileData, piece(0, 1000), slice(cert, 0, 1000)), ok("sendFileData"));
    // Cancelling halfway drops file 101, so the next piece and the end both get the invalid-ID
    // reply and the old file stays.
    EXPECT_EQ(reply(M::kSendFileCancel, "sendFileCancel fileid:101"), ok("sendFileCancel"));
    EXPECT_EQ(reply(M::kSendFileData, piece(1000, 1000), slice(cert, 1000, 1000)),
              "sendFileData 330 extLength:16\r\nInvaild file ID.");
    EXPECT_EQ(end(cert.size(), crcText(cert)), "sendFileEnd 330 extLength:16\r\nInvaild file ID.");
    EXPECT_EQ(caFile(), QByteArray("old certificate"));
}

TEST_F(CloudUploadTest, UnfinishedOrDamagedUploadNeverReplacesTheFile) {
    ASSERT_TRUE(root.writeFile(M::kCaFile, "old certificate"));
    std::vector<uint8_t> cert = certificate(2000);
    begin(cert.size());
    // Two pieces over the same first half: the count must not reach the whole length.
    ASSERT_EQ(reply(M::kSendFileData, piece(0, 1000), slice(cert, 0, 1000)), ok("sendFileData"));
    ASSERT_EQ(reply(M::kSendFileData, piece(0, 1000), slice(cert, 0, 1000)), ok("sendFileData"));
    EXPECT_EQ(end(2000, crcText(cert)), "sendFileEnd 332 extLength:21\r\nFile length mismatch.");
    // An end claiming 1000 is refused too, although 1000 bytes are in: the length must also match
    // the 2000 given at begin.
    EXPECT_EQ(end(1000, crcText(cert)), "sendFileEnd 332 extLength:21\r\nFile length mismatch.");
    ASSERT_EQ(reply(M::kSendFileData, piece(1000, 1000), slice(cert, 1000, 1000)),
              ok("sendFileData"));
    // With all 2000 bytes in, a wrong CRC and a CRC text that is not hex both get 334 and leave
    // the upload open, since the correct end that follows still succeeds.
    EXPECT_EQ(end(2000, "0x12345678"), "sendFileEnd 334 extLength:15\r\nCRC32 mismatch.");
    EXPECT_EQ(end(2000, "nothex"), "sendFileEnd 334 extLength:15\r\nCRC32 mismatch.");
    EXPECT_EQ(caFile(), QByteArray("old certificate"));
    EXPECT_EQ(end(2000, crcText(cert)), ok("sendFileEnd"));
    EXPECT_EQ(caFile().size(), 2000);
}

TEST_F(CloudUploadTest, HostilePieces) {
    begin(1000);
    // The upload is 1000 bytes long; each case sends its request with the first dataBytes of these
    // 1500 bytes.
    const std::vector<uint8_t> data(1500, 0x55);
    const std::string badId = "sendFileData 330 extLength:16\r\nInvaild file ID.";
    const std::string badLength = "sendFileData 332 extLength:20\r\nInvaild file length.";
    const std::string badOffset =
        "sendFileData 331 extLength:40\r\nValue of offset exceeds the file length.";
    struct Case {
        std::string request;
        size_t dataBytes;
        std::string expected;
    };
    // Wrong or missing fileid gives 330; a length over the file, a zero length, more bytes
    // announced than sent, or a line without CR LF gives 332; an offset at or past 1000, a piece
    // running past the end (990+11), the largest 32-bit offset, an 11-digit or negative offset, or
    // no offset at all gives 331.
    const Case cases[] = {
        {"sendFileData fileid:102 offset:0 extlength:10\r\n", 10, badId},
        {"sendFileData offset:0 extlength:10\r\n", 10, badId},
        {piece(0, 1500), 1500, badLength},
        {piece(0, 0), 0, badLength},
        {piece(0, 100), 99, badLength},  // fewer bytes sent than announced
        {"sendFileData fileid:101 offset:0 extlength:10", 10, badLength},  // no line end: no data
        {piece(1000, 1), 1, badOffset},
        {piece(990, 11), 11, badOffset},
        {piece(4294967295u, 10), 10, badOffset},
        {"sendFileData fileid:101 offset:99999999999 extlength:10\r\n", 10, badOffset},
        {"sendFileData fileid:101 offset:-1 extlength:10\r\n", 10, badOffset},
        {"sendFileData fileid:101 extlength:10\r\n", 10, badOffset},
        {piece(990, 10), 10, ok("sendFileData")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reply(M::kSendFileData, c.request, slice(data, 0, c.dataBytes)), c.expected)
            << c.request;
    // Only the last case, 10 bytes at offset 990, is taken, so none of the refused pieces added to
    // received().
    EXPECT_EQ(deal.upload().received(), 10u);
}

TEST_F(CloudUploadTest, SendFileRequests) {
    const std::string createFailed = "sendFile 320 extLength:19\r\nfile create failed.";
    const std::string noSpace = "sendFile 322 extLength:17\r\nNot enough space.";
    const std::string exists = "sendFile 321 extLength:19\r\nfile already exist.";
    ASSERT_TRUE(root.writeFile(M::kCaFile, "stored"));
    struct Case {
        std::string request, expected;
    };
    // A name with a path, "..", or no name gives 320; cloud_cafile gives 321 while a file is
    // stored, unless overwrite:1 is given; a length of 0, of 32768 or more, of 2^32, or none gives
    // 322, and 32767 is the largest accepted.
    const Case cases[] = {
        {"sendFile filename:root.pem filelen:1000", ok("sendFile")},
        {"sendFile filename:../../etc/passwd filelen:1000", createFailed},
        {"sendFile filename:configs/x filelen:1000", createFailed},
        {"sendFile filename:.. filelen:1000", createFailed},
        {"sendFile filelen:1000", createFailed},
        {"sendFile filename:cloud_cafile filelen:1000", exists},
        {"sendFile filename:cloud_cafile filelen:1000 overwrite:1", ok("sendFile")},
        {"sendFile filename:root.pem filelen:32767", ok("sendFile")},
        {"sendFile filename:root.pem filelen:32768", noSpace},
        {"sendFile filename:root.pem filelen:0", noSpace},
        {"sendFile filename:root.pem filelen:4294967296", noSpace},
        {"sendFile filename:root.pem", noSpace},
    };
    for (const Case& c : cases) EXPECT_EQ(reply(M::kSendFile, c.request), c.expected) << c.request;
    // No sendFile request writes the file: even after the accepted overwrite request the stored
    // content is still "stored".
    EXPECT_EQ(caFile(), QByteArray("stored"));
}

TEST_F(CloudUploadTest, DownloadAndVerify) {
    const std::string notFound = "verifyCA 360 extLength:17\r\nNot find CA file.";
    // Before any CA file exists, both verification and download report it missing.
    EXPECT_EQ(reply(M::kVerifyCA, "verifyCA catype:1 verifystr:abc"), notFound);
    EXPECT_EQ(reply(M::kRecvFile, "recvFile filename:cloud_cafile"),
              "recvFile 334 extLength:15\r\nFile not exist.");

    std::vector<uint8_t> cert = certificate(600);
    ASSERT_TRUE(
        root.writeFile(M::kCaFile, QByteArray(reinterpret_cast<const char*>(cert.data()), 600)));
    struct Case {
        uint8_t selector;
        std::string request, expected;
    };
    // An offset of 601 is refused with both numbers in the text, while an offset of exactly 600 is
    // accepted with extLength 0; recvFileEnd refuses a length of 599 before it checks the CRC, and
    // a cancel for ID 100 gets 330.
    const Case cases[] = {
        {M::kRecvFile, "recvFile filename:cloud_cafile",
         "recvFile 200  fileID:101 fileLen:600\r\n"},
        {M::kRecvFile, "recvFile filename:other", "recvFile 334 extLength:15\r\nFile not exist."},
        {M::kRecvFileData, "recvFileData fileid:101 offset:601 extlength:10",
         "recvFileData 331 extLength:49\r\nValue of offset(601) exceeds the file length(600)"},
        {M::kRecvFileData, "recvFileData fileid:7 offset:0 extlength:10",
         "recvFileData 330 extLength:16\r\nInvaild file ID."},
        {M::kRecvFileData, "recvFileData fileid:101 offset:600 extlength:10",
         "recvFileData 200 fileID:101 offset:600 extLength:0\r\n"},
        {M::kRecvFileEnd, "recvFileEnd fileid:101 filelen:599 crc32:" + crcText(cert),
         "recvFileEnd 333 extLength:21\r\nFile length mismatch."},
        {M::kRecvFileEnd, "recvFileEnd fileid:101 filelen:600 crc32:1",
         "recvFileEnd 334 extLength:15\r\nCRC32 mismatch."},
        {M::kRecvFileEnd, "recvFileEnd fileid:101 filelen:600 crc32:" + crcText(cert),
         ok("recvFileEnd")},
        {M::kRecvFileCancel, "recvFileCancel fileid:100",
         "recvFileCancel 330 extLength:19\r\nFile ID is invalid."},
        {M::kRecvFileCancel, "recvFileCancel fileid:101", ok("recvFileCancel")},
        {M::kVerifyCA, "verifyCA catype:1", notFound},
    };
    for (const Case& c : cases) EXPECT_EQ(reply(c.selector, c.request), c.expected) << c.request;

    // A piece of the file comes after the reply line.
    Out out = run(M::kRecvFileData, "recvFileData fileid:101 offset:100 extlength:5");
    std::string line = "recvFileData 200 fileID:101 offset:100 extLength:5\r\n";
    ASSERT_EQ(out.text.size(), line.size() + 5);
    EXPECT_EQ(out.text.substr(0, line.size()), line);
    EXPECT_EQ(std::vector<uint8_t>(out.text.begin() + long(line.size()), out.text.end()),
              slice(cert, 100, 5));

    // The verification code depends on the challenge.
    std::string a = reply(M::kVerifyCA, "verifyCA catype:1 verifystr:abc");
    std::string b = reply(M::kVerifyCA, "verifyCA catype:1 verifystr:abd");
    // Only the prefix and equal lengths are checked, and challenges that differ in their last
    // character must give different lines; the code is not compared with a fixed value.
    EXPECT_EQ(a.rfind("verifyCA 200 verifyCode:", 0), 0u) << a;
    EXPECT_EQ(a.size(), b.size());
    EXPECT_NE(a, b);
}

TEST(CloudCrc, KnownValue) {
    const char* text = "123456789";
    // cloudCrc32 must give the standard CRC-32 check value of the nine digits, the same value
    // toHex32 parses in the text test.
    EXPECT_EQ(cloudCrc32(reinterpret_cast<const uint8_t*>(text), 9), 0xCBF43926u);
}

}  // namespace
