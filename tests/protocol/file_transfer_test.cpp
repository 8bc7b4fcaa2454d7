// Command 0xC0 through the dispatcher: writes land only after their digest
// matched, reads come back whole, and one requester's transfer is safe from
// every other requester.
#include "protocol/file_transfer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <string>

#include "core/paths.h"
#include "hal/board.h"
#include "protocol/frame_fields.h"
#include "protocol/requester.h"
#include "tests/protocol/protocol_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;
using FileTransfer::Error;

constexpr Requester::Id kToolA = Requester::make(2, 1);  // two PC tools on the TCP link
constexpr Requester::Id kToolB = Requester::make(2, 2);
// A requester on link 1, so the busy rules below are checked across links as well as within one.
constexpr Requester::Id kSerialTool = Requester::make(1, 0);

// Bytes that differ between 256-byte stretches, so a block stored at the wrong offset is caught: 7
// is odd, so seed + 7i alone repeats every 256 bytes, and i >> 8 adds one per stretch (i = 0 gives
// seed, i = 256 gives seed + 1).
Bytes pattern(size_t n, uint8_t seed = 1) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
    return b;
}

// The 16-byte MD5 digest, the form a write's end carries and a read's end returns; fromRawData
// wraps the vector's bytes for hashing without copying them.
Bytes md5(const Bytes& data) {
    QByteArray d =
        QCryptographicHash::hash(QByteArray::fromRawData(reinterpret_cast<const char*>(data.data()),
                                                         static_cast<int>(data.size())),
                                 QCryptographicHash::Md5);
    return Bytes(d.begin(), d.end());
}

// Copies into a QByteArray so results compare directly with root.readFile.
QByteArray toArray(const Bytes& b) {
    return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<int>(b.size()));
}

// An answer: status, sub-command, the rest.
struct Answer {
    // The value send() returned; an unanswered request leaves it 0 and bytes empty.
    int length = 0;
    Bytes bytes;  // from byte 10 on
    // at() throws on an answer too short for the field, which fails the test instead of reading
    // stray bytes.
    uint8_t status() const { return bytes.at(0); }
    uint8_t sub() const { return bytes.at(1); }
    uint8_t code() const { return bytes.at(2); }
};

// Reads the answer out of the request's own buffer after sending, starting at byte 10, one byte
// per unit of the returned length.
Answer send(Request& r) {
    Answer a;
    a.length = r.send();
    for (int i = 0; i < a.length; ++i) a.bytes.push_back(r.at(10 + static_cast<size_t>(i)));
    return a;
}

// The requests, byte for byte as the protocol lays them out.
Request xfer(uint8_t sub) { return std::move(Request::local(0xC0).u8(sub)); }

// Sub-command 1: two zero bytes, then the code written byte by byte with no length (so it must be
// four characters), then the type byte and the 32-bit total.
Answer writeStart(const std::string& code, uint32_t total, uint8_t typeByte = 0) {
    Request r = xfer(1).u8(0).u8(0);
    for (char c : code) r.u8(static_cast<uint8_t>(c));
    r.u8(typeByte).u32(total);
    return send(r);
}
// Sub-command 7 carries a 16-bit name length instead, so names can be of any size, and the type
// selects the folder.
Answer definedWriteStart(const std::string& name, uint8_t type, uint32_t total) {
    Request r = xfer(7).u8(0).u8(0).u16(static_cast<uint16_t>(name.size()));
    for (char c : name) r.u8(static_cast<uint8_t>(c));
    r.u8(type).u32(total);
    return send(r);
}
// 0xFFFFFFFF as claimed makes the length field state the bytes really carried; any other value
// lets a test claim a length the frame does not hold.
Answer block(uint32_t offset, const Bytes& data, uint32_t claimed = 0xFFFFFFFF) {
    Request r = xfer(2).u32(0).u32(offset);
    r.u32(claimed == 0xFFFFFFFF ? static_cast<uint32_t>(data.size()) : claimed).bytes(data);
    return send(r);
}
// Sub-command 3 carries the digest after a zero 32-bit field.
Answer writeEnd(const Bytes& digest) {
    Request r = xfer(3).u32(0).bytes(digest);
    return send(r);
}
Answer readStart(const std::string& code) {
    Request r = xfer(4).u8(0).u8(0);
    for (char c : code) r.u8(static_cast<uint8_t>(c));
    return send(r);
}
// Sub-command 8 is laid out like 7 but has no total.
Answer definedReadStart(const std::string& name, uint8_t type) {
    Request r = xfer(8).u8(0).u8(0).u16(static_cast<uint16_t>(name.size()));
    for (char c : name) r.u8(static_cast<uint8_t>(c));
    r.u8(type);
    return send(r);
}
// Sub-command 5 asks for n bytes from offset.
Answer readBlock(uint32_t offset, uint32_t n) {
    Request r = xfer(5).u32(0).u32(offset).u32(n);
    return send(r);
}
// Sub-command 6 ends the read and answers with the file's digest.
Answer readEnd() {
    Request r = xfer(6);
    return send(r);
}

// Sends `data` in blocks of `chunk` bytes; true when every block was taken.
bool sendBlocks(const Bytes& data, size_t chunk = 1024) {
    // 3000 bytes go as 1024, 1024 and 952; empty data sends no block at all and returns true.
    for (size_t at = 0; at < data.size(); at += chunk) {
        Bytes piece(data.begin() + static_cast<long>(at),
                    data.begin() + static_cast<long>(std::min(data.size(), at + chunk)));
        // A taken block answers status 0 and sub-command 2 with no further byte.
        if (block(static_cast<uint32_t>(at), piece).bytes != Bytes{0, 2}) return false;
    }
    return true;
}

// A whole write: start, blocks, end with the digest of `data`.
Answer writeFile(const std::string& code, const Bytes& data, uint8_t typeByte = 0) {
    Answer a = writeStart(code, static_cast<uint32_t>(data.size()), typeByte);
    // A refused start is returned as it came, so the caller sees its error code.
    if (a.bytes != Bytes{0, 1, 0}) return a;
    // An empty Answer matches no expected answer, so a refused block fails the caller's check.
    if (!sendBlocks(data)) return Answer{};
    return writeEnd(md5(data));
}

// Reads n bytes of an MTD partition from offset; when the device cannot be opened the failure is
// recorded and zeros come back.
Bytes partition(const char* device, uint32_t offset, uint32_t n) {
    Bytes b(n);
    auto mtd = hal::board().openMtd(device);
    EXPECT_TRUE(mtd);
    if (mtd) {
        EXPECT_EQ(mtd->readAt(b.data(), n, offset), static_cast<ssize_t>(n));
    }
    return b;
}

class FileTransferTest : public ProtocolTest {
protected:
    void SetUp() override {
        ProtocolTest::SetUp();
        // The transfer state is shared across requests, so it is cleared before and after each
        // test.
        FileTransfer::reset();
    }
    void TearDown() override {
        FileTransfer::reset();
        ProtocolTest::TearDown();
    }
    // Names in a folder besides `keep`: leftovers of a failed write.
    QStringList othersIn(const QString& folder, const QString& keep = {}) {
        // Hidden files are listed too, so a dot-named temporary left beside the target would show.
        QStringList names = QDir(root.path(folder)).entryList(QDir::Files | QDir::Hidden);
        names.removeAll(keep);
        return names;
    }
    // Requests go out as kToolA unless a nested Requester::Scope names another for its block.
    Requester::Scope as{kToolA};
};

// ---- writes ----

TEST_F(FileTransferTest, EachTypeLandsAtItsDestination) {
    struct Case {
        std::string code;
        uint8_t typeByte;
        const char* path;
    };
    const Case cases[] = {
        {"ALIS", 0, "/data/configs/alias.json"}, {"OSDS", 0, "/data/configs/omenu.json"},
        {"MO0a", 0, "/data/modes/MO0a.json"},    {"MO0A", 0, "/data/modes/MO0a.json"},
        {"MO10", 0, "/data/modes/MO10.json"},    {"MO01", 0, "/data/modes/MO01.json"},
        {"FMCU", 0, "/data/app/kelR27N2"},       {"QZFX", 9, "/data/rcvrecovery/QZFX"},
        {"QZFR", 13, "/data/smartmapping/QZFR"},
    };
    // A new seed per case, so a file left by an earlier case never matches.
    uint8_t seed = 1;
    for (const Case& c : cases) {
        const Bytes data = pattern(3000, seed++);  // three blocks, the last one short
        EXPECT_EQ(writeFile(c.code, data, c.typeByte).bytes, (Bytes{0, 3, 0})) << c.code;
        EXPECT_EQ(root.readFile(c.path), toArray(data)) << c.code;
        // A successful end leaves no transfer open.
        EXPECT_FALSE(FileTransfer::active());
    }
}

TEST_F(FileTransferTest, NamedPackagesLandInTheirFolders) {
    const Bytes data = pattern(1500);
    // Type 9 puts the named package in rcvrecovery and type 13 in smartmapping, with the name kept
    // as sent, space included.
    ASSERT_EQ(definedWriteStart("screen A.pkg", 9, 1500).bytes, (Bytes{0, 7, 0}));
    ASSERT_TRUE(sendBlocks(data));
    EXPECT_EQ(writeEnd(md5(data)).bytes, (Bytes{0, 3, 0}));
    EXPECT_EQ(root.readFile("/data/rcvrecovery/screen A.pkg"), toArray(data));

    ASSERT_EQ(definedWriteStart("hall", 13, 1500).bytes, (Bytes{0, 7, 0}));
    ASSERT_TRUE(sendBlocks(data));
    EXPECT_EQ(writeEnd(md5(data)).bytes, (Bytes{0, 3, 0}));
    EXPECT_EQ(root.readFile("/data/smartmapping/hall"), toArray(data));

    // A named start with type 5 is refused under sub-command 7.
    EXPECT_EQ(definedWriteStart("hall", 5, 10).bytes, (Bytes{1, 7, Error::UnknownType}));
}

TEST_F(FileTransferTest, AWrongDigestLeavesTheOldFile) {
    ASSERT_TRUE(root.writeFile("/data/configs/alias.json", "old names"));
    const Bytes data = pattern(2500);
    ASSERT_EQ(writeStart("ALIS", 2500).bytes, (Bytes{0, 1, 0}));
    ASSERT_TRUE(sendBlocks(data));
    Bytes digest = md5(data);
    // One bit flipped, so the digest no longer matches the blocks sent.
    digest[5] ^= 1;
    // The refusal keeps status 0 and reports itself in the third byte.
    EXPECT_EQ(writeEnd(digest).bytes, (Bytes{0, 3, 1}));
    EXPECT_EQ(root.readFile("/data/configs/alias.json"), QByteArray("old names"));
    // No temporary file is left in the folder after the refused end.
    EXPECT_EQ(othersIn("/data/configs", "alias.json"), QStringList());
    // The transfer is over: a late end finds none.
    EXPECT_EQ(writeEnd(md5(data)).bytes, (Bytes{1, 3, Error::NotStarted}));
}

// An empty file is a file: its empty block and its end are taken (the
// buffer of an empty file holds no bytes at all to copy into).
TEST_F(FileTransferTest, AnEmptyFileTakesAnEmptyBlockAndIsWritten) {
    ASSERT_TRUE(root.writeFile("/data/configs/alias.json", "old names"));
    // A total of 0 is taken for this code, unlike FMCU and FKRN below.
    ASSERT_EQ(writeStart("ALIS", 0).bytes, (Bytes{0, 1, 0}));
    // sendBlocks would send no block for empty data, so the empty block is sent directly.
    EXPECT_EQ(block(0, {}).bytes, (Bytes{0, 2}));
    EXPECT_EQ(writeEnd(md5({})).bytes, (Bytes{0, 3, 0}));
    EXPECT_EQ(root.readFile("/data/configs/alias.json"), QByteArray());
}

TEST_F(FileTransferTest, BlocksOutOfOrderAndResentStillMatch) {
    // The digest is of the file as it will be written, not of the frames.
    const Bytes data = pattern(3072);
    ASSERT_EQ(writeStart("OSDS", 3072).bytes, (Bytes{0, 1, 0}));
    // The third block goes first, then the first block twice; the resent bytes are the same, so
    // the digest still matches.
    for (uint32_t at : {2048u, 0u, 1024u, 0u})
        ASSERT_EQ(block(at, Bytes(data.begin() + at, data.begin() + at + 1024)).bytes,
                  (Bytes{0, 2}));
    EXPECT_EQ(writeEnd(md5(data)).bytes, (Bytes{0, 3, 0}));
    EXPECT_EQ(root.readFile("/data/configs/omenu.json"), toArray(data));
}

TEST_F(FileTransferTest, TheEndDigestIsOfTheBufferWhateverTheBlocksDid) {
    // The digest of in-order blocks is kept as they come; any other block
    // must leave the end to digest the file as it stands.
    struct Piece {
        uint32_t at;
        uint32_t n;
        uint8_t seed;  // pattern seed of the bytes sent
    };
    struct Case {
        const char* what;
        std::vector<Piece> pieces;
    };
    const Case cases[] = {
        {"in order, uneven sizes", {{0, 500, 1}, {500, 2000, 1}, {2500, 572, 1}}},
        {"in order, then an earlier block resent with other bytes",
         {{0, 1024, 1}, {1024, 1024, 1}, {2048, 1024, 1}, {1024, 1024, 9}}},
        {"overlapping blocks", {{0, 1024, 1}, {512, 1024, 9}, {1536, 1536, 1}}},
        {"a gap left zero", {{0, 1024, 1}, {2048, 1024, 1}}},
        {"the first block sent last", {{1024, 2048, 1}, {0, 1024, 1}}},
    };
    constexpr uint32_t kTotal = 3072;
    for (const Case& c : cases) {
        // The file as the buffer holds it once every block was taken.
        Bytes file(kTotal, 0);
        // What a digest would cover that took the blocks continuing the
        // previous one and passed over the rest.
        Bytes continuing;
        // Builds the expected file and what a running digest would have covered. With the first
        // block sent last, the block at 1024 is passed over because continuing is still empty. The
        // block at 0 then makes it 1024 bytes, and the digest check below is skipped because 1024
        // falls short of kTotal.
        for (const Piece& p : c.pieces) {
            // Each piece takes the bytes pattern places at its offset, so pieces with the same
            // seed agree wherever they overlap.
            const Bytes bytes = pattern(p.at + p.n, p.seed);
            std::copy(bytes.begin() + p.at, bytes.end(), file.begin() + p.at);
            if (p.at == continuing.size())
                continuing.insert(continuing.end(), bytes.begin() + p.at, bytes.end());
        }
        const auto sendPieces = [&c] {
            for (const Piece& p : c.pieces) {
                const Bytes bytes = pattern(p.at + p.n, p.seed);
                // Stops at the first block that was not taken.
                if (block(p.at, Bytes(bytes.begin() + p.at, bytes.end())).bytes != Bytes{0, 2})
                    return false;
            }
            return true;
        };
        // Runs only where a running digest would cover the whole file yet differ from it. An
        // example is the second block resent with seed 9 after all three went in order: continuing
        // holds the seed-1 bytes while the file holds the seed-9 ones.
        if (continuing.size() == kTotal && continuing != file) {
            ASSERT_EQ(writeStart("OSDS", kTotal).bytes, (Bytes{0, 1, 0})) << c.what;
            ASSERT_TRUE(sendPieces()) << c.what;
            // The end must not accept the digest of the bytes as they arrived.
            EXPECT_EQ(writeEnd(md5(continuing)).bytes, (Bytes{0, 3, Error::DigestMismatch}))
                << c.what;
        }
        // The refused end closed the transfer, so a fresh start sends the same pieces again.
        ASSERT_EQ(writeStart("OSDS", kTotal).bytes, (Bytes{0, 1, 0})) << c.what;
        ASSERT_TRUE(sendPieces()) << c.what;
        EXPECT_EQ(writeEnd(md5(file)).bytes, (Bytes{0, 3, 0})) << c.what;
        // A gap left by the pieces reads back as zeros.
        EXPECT_EQ(root.readFile("/data/configs/omenu.json"), toArray(file)) << c.what;
    }
}

TEST_F(FileTransferTest, CodesWithoutATypeAreRefused) {
    const std::pair<std::string, uint8_t> cases[] = {
        {"MO11", 0},   // mode 17
        {"MO00", 0},   // mode 0
        {"MOzz", 0},   // no digits
        {"MO-1", 0},   //
        {"XXXX", 0},   // no such code
        {"alis", 0},   // codes are upper case
        {"QZFX", 13},  // the recovery package with the mapping's type
        {"QZFR", 0},   //
    };
    // Each code is refused with status 1 and UnknownType under sub-command 1.
    for (const auto& c : cases)
        EXPECT_EQ(writeStart(c.first, 10, c.second).bytes, (Bytes{1, 1, Error::UnknownType}))
            << c.first;
    // None of the refused starts left a transfer open.
    EXPECT_FALSE(FileTransfer::active());
}

TEST_F(FileTransferTest, LengthsPastTheBufferAreRefused) {
    // Totals: the buffer holds 5 MiB; the logo's picture must leave room for its header.
    EXPECT_EQ(writeStart("FKRN", FileTransfer::kBufferSize + 1).bytes,
              (Bytes{1, 1, Error::BadLength}));
    EXPECT_EQ(writeStart("ALIS", 0xFFFFFFFF).bytes, (Bytes{1, 1, Error::BadLength}));
    // 0x60000 is the size of the partition image read below and the picture starts at byte 372, so
    // a total of 0x60000 - 372 is the largest accepted and one more is refused.
    EXPECT_EQ(writeStart("LOGO", 0x60000 - 371).bytes, (Bytes{1, 1, Error::BadLength}));
    EXPECT_EQ(writeStart("LOGO", 0x60000 - 372).bytes, (Bytes{0, 1, 0}));
    // Nothing at all for the application or the kernel would leave a box that cannot start.
    EXPECT_EQ(writeStart("FMCU", 0).bytes, (Bytes{1, 1, Error::BadLength}));
    EXPECT_EQ(writeStart("FKRN", 0).bytes, (Bytes{1, 1, Error::BadLength}));

    // Blocks: never past the announced total, whatever the offset's wrap.
    ASSERT_EQ(writeStart("ALIS", 4096).bytes, (Bytes{0, 1, 0}));
    struct Case {
        uint32_t offset;
        size_t n;
        uint32_t claimed;
        Bytes answer;
    };
    const Case cases[] = {
        {4095, 1, 0xFFFFFFFF, {0, 2}},                    // the last byte
        {4095, 2, 0xFFFFFFFF, {1, 2, Error::BadLength}},  // one past
        {4096, 1, 0xFFFFFFFF, {1, 2, Error::BadLength}},
        {0xFFFFFFFF, 2, 0xFFFFFFFF, {1, 2, Error::BadLength}},  // offset + n wraps to 1
        {0, 16, 17, {1, 2, Error::Truncated}},                  // more claimed than carried
        {0, 16, 0xFFFFFFF0, {1, 2, Error::Truncated}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(block(c.offset, Bytes(c.n, 0x42), c.claimed).bytes, c.answer)
            << c.offset << " " << c.n;
    // The refused blocks did not end the transfer.
    Bytes data(4096, 0);
    // Only the accepted block wrote, so the file is zeros with 0x42 as its last byte; the refused
    // blocks wrote nothing at their offsets.
    data[4095] = 0x42;
    EXPECT_EQ(writeEnd(md5(data)).bytes, (Bytes{0, 3, 0}));
}

TEST_F(FileTransferTest, HostilePackageNamesAreRefused) {
    // Covers an empty name, dot names, separators of either kind, an absolute path, an embedded
    // NUL kept by giving the length 3, and a name of 300 characters.
    const std::string names[] = {
        "",
        ".",
        "..",
        "../escaped",
        "a/b",
        "/etc/passwd",
        "..\\up",
        std::string("a\0b", 3),
        std::string(300, 'n'),
    };
    for (const std::string& name : names) {
        EXPECT_EQ(definedWriteStart(name, 9, 4).bytes, (Bytes{1, 7, Error::BadName}))
            << "\"" << name << "\"";
        // The refusal is the same for the other folder's type.
        EXPECT_EQ(definedWriteStart(name, 13, 4).bytes, (Bytes{1, 7, Error::BadName}));
    }
    // The ../escaped name created nothing beside the package folders.
    EXPECT_FALSE(QFile::exists(root.path("/data/escaped")));
    EXPECT_FALSE(FileTransfer::active());
}

TEST_F(FileTransferTest, APackageLinkLeadingOutIsNotWrittenThrough) {
    ASSERT_TRUE(root.writeFile("/data/outside", "keep me"));
    ASSERT_TRUE(QDir().mkpath(root.path("/data/rcvrecovery")));
    // A package name that already exists as a symbolic link to a file outside the folder.
    ASSERT_TRUE(QFile::link(root.path("/data/outside"), root.path("/data/rcvrecovery/evil")));
    const Bytes data = pattern(100);
    ASSERT_EQ(definedWriteStart("evil", 9, 100).bytes, (Bytes{0, 7, 0}));
    ASSERT_TRUE(sendBlocks(data));
    // The start and blocks are taken; only the end refuses, with status 1.
    EXPECT_EQ(writeEnd(md5(data)).bytes, (Bytes{1, 3, Error::WriteFailed}));
    EXPECT_EQ(root.readFile("/data/outside"), QByteArray("keep me"));
}

TEST_F(FileTransferTest, AScreenshotDuringATransferDoesNotTouchItsData) {
    const Bytes data = pattern(4000);
    ASSERT_EQ(writeStart("ALIS", 4000).bytes, (Bytes{0, 1, 0}));
    ASSERT_TRUE(sendBlocks(data));
    // A picture of the panel goes through the process's screenshot buffer meanwhile.
    std::memset(fileBuf_tarvo, 0x5A, 8192);
    EXPECT_EQ(writeEnd(md5(data)).bytes, (Bytes{0, 3, 0}));
    EXPECT_EQ(root.readFile("/data/configs/alias.json"), toArray(data));
}

TEST_F(FileTransferTest, BootFilesAreTakenAndDiscarded) {
    const Bytes data = pattern(2000);
    // The start of this code answers nothing, yet its blocks and end are taken like any other.
    EXPECT_EQ(writeStart("FBOT", 2000).length, 0);  // accepted without a payload
    ASSERT_TRUE(sendBlocks(data));
    EXPECT_EQ(writeEnd(md5(data)).bytes, (Bytes{0, 3, 0}));
    // Nothing at all is stored under /data.
    EXPECT_EQ(othersIn("/data"), QStringList());
}

TEST_F(FileTransferTest, KernelFillsItsPartition) {
    const Bytes data = pattern(70000);
    // 70000 bytes go as 69 blocks, the last one 368 bytes.
    ASSERT_EQ(writeFile("FKRN", data).bytes, (Bytes{0, 3, 0}));
    EXPECT_EQ(partition("/dev/mtd10", 0, 70000), data);
    // The rest of the 5 MiB image is the buffer's zeros; beyond it the flash stays erased.
    EXPECT_EQ(partition("/dev/mtd10", 0x500000 - 4, 4), Bytes(4, 0));
    EXPECT_EQ(partition("/dev/mtd10", 0x500000, 4), Bytes(4, 0xFF));
}

TEST_F(FileTransferTest, LogoGoesAfterItsHeader) {
    const Bytes picture = pattern(1001);
    ASSERT_EQ(writeFile("LOGO", picture).bytes, (Bytes{0, 3, 0}));
    // The whole 0x60000-byte image: the header, then the picture.
    const Bytes image = partition("/dev/mtd8", 0, 0x60000);
    auto text = [&](size_t at, size_t n) {
        return std::string(image.begin() + static_cast<long>(at),
                           image.begin() + static_cast<long>(at + n));
    };
    EXPECT_EQ(text(0, 4), "SSTA");
    EXPECT_EQ(text(12, 4), "DISP");
    EXPECT_EQ(text(72, 8), "LMT050_N");
    // Each 16-bit value is read with its low byte first.
    EXPECT_EQ(image[156] | image[157] << 8, 320);
    EXPECT_EQ(image[158] | image[159] << 8, 240);
    EXPECT_EQ(text(328, 4), "LOGO");
    EXPECT_EQ(FrameField::u32(image.data() + 360), 1004u);  // rounded up to 4
    // The picture follows the header at byte 372, the offset the LOGO length limit leaves room
    // for.
    EXPECT_EQ(Bytes(image.begin() + 372, image.begin() + 372 + 1001), picture);
}

TEST_F(FileTransferTest, AnUploadedApplicationIsActivatedByRegister14) {
    ASSERT_TRUE(root.writeFile("/data/app/kelR27N", "old application"));
    const Bytes app = pattern(20000);
    ASSERT_EQ(writeStart("FMCU", 20000).bytes, (Bytes{0, 1, 0}));
    EXPECT_EQ(g_update_flag, 1);  // the panel shows the update
    ASSERT_TRUE(sendBlocks(app));
    ASSERT_EQ(writeEnd(md5(app)).bytes, (Bytes{0, 3, 0}));
    // After the end the running application is untouched; the upload waits at kelR27N2, where FMCU
    // lands.
    EXPECT_EQ(root.readFile("/data/app/kelR27N"), QByteArray("old application"));

    // Writing 1 to register 0x0E moves the staged upload over the application, removes kelR27N2
    // and sets g_app_reset_flag.
    message_deal::RegUpdate0E(0x01);
    EXPECT_EQ(root.readFile("/data/app/kelR27N"), toArray(app));
    EXPECT_FALSE(QFile::exists(root.path("/data/app/kelR27N2")));
    EXPECT_EQ(g_app_reset_flag, 1);
}

TEST_F(FileTransferTest, AFailedApplicationUploadEndsTheUpdateIndication) {
    ASSERT_EQ(writeStart("FMCU", 10).bytes, (Bytes{0, 1, 0}));
    EXPECT_EQ(g_update_flag, 1);
    // No block was sent, so a digest of five bytes cannot match the ten zero bytes held. The
    // failure clears g_update_flag and leaves no staged file.
    EXPECT_EQ(writeEnd(md5(Bytes(5, 1))).bytes, (Bytes{0, 3, 1}));
    EXPECT_EQ(g_update_flag, 0);
    EXPECT_FALSE(QFile::exists(root.path("/data/app/kelR27N2")));
}

// ---- one transfer for every requester ----

TEST_F(FileTransferTest, AnotherRequesterIsRefusedWhileATransferIsFresh) {
    const Bytes data = pattern(2048);
    ASSERT_EQ(writeStart("ALIS", 2048).bytes, (Bytes{0, 1, 0}));
    // Only the first half goes, so the transfer stays open.
    ASSERT_TRUE(sendBlocks(Bytes(data.begin(), data.begin() + 1024)));
    // One requester on the owner's link and one on another link.
    for (Requester::Id other : {kToolB, kSerialTool}) {
        Requester::Scope as(other);
        // Each sub-command answers Busy under its own sub-command number.
        const Bytes busy1{1, 1, Error::Busy}, busy2{1, 2, Error::Busy}, busy3{1, 3, Error::Busy};
        EXPECT_EQ(writeStart("OSDS", 10).bytes, busy1);
        EXPECT_EQ(definedWriteStart("x", 9, 10).bytes, (Bytes{1, 7, Error::Busy}));
        EXPECT_EQ(block(0, Bytes(1024, 0xEE)).bytes, busy2);
        EXPECT_EQ(writeEnd(md5(Bytes(1024, 0xEE))).bytes, busy3);
        // A read is refused as well while another requester's write is open.
        EXPECT_EQ(readStart("ALIS").bytes, (Bytes{1, 4, Error::Busy}));
    }
    // The owner's transfer went on untouched.
    ASSERT_EQ(block(1024, Bytes(data.begin() + 1024, data.end())).bytes, (Bytes{0, 2}));
    EXPECT_EQ(writeEnd(md5(data)).bytes, (Bytes{0, 3, 0}));
    EXPECT_EQ(root.readFile("/data/configs/alias.json"), toArray(data));
    // The other requesters' OSDS start created nothing.
    EXPECT_FALSE(QFile::exists(root.path("/data/configs/omenu.json")));
}

TEST_F(FileTransferTest, ASilentTransferIsTakenOver) {
    // The tick counter is held at 5000 and moves only by advance().
    G_timeTicks.hold(5000);
    ASSERT_EQ(writeStart("ALIS", 10).bytes, (Bytes{0, 1, 0}));
    // One tick short of kStaleTicks after the start, the transfer still belongs to kToolA.
    G_timeTicks.advance(FileTransfer::kStaleTicks - 1);
    {
        Requester::Scope as(kToolB);
        EXPECT_EQ(writeStart("OSDS", 4).bytes, (Bytes{1, 1, Error::Busy}));
    }
    // At exactly kStaleTicks the silent transfer may be taken over.
    G_timeTicks.advance(1);
    {
        Requester::Scope as(kToolB);
        EXPECT_EQ(writeFile("OSDS", pattern(4)).bytes, (Bytes{0, 3, 0}));
    }
    // The first owner's transfer is gone.
    EXPECT_EQ(block(0, Bytes(10, 1)).bytes, (Bytes{1, 2, Error::NotStarted}));
    EXPECT_FALSE(QFile::exists(root.path("/data/configs/alias.json")));
}

TEST_F(FileTransferTest, ARequesterThatLeftLeavesNoFileAndNoOwner) {
    ASSERT_EQ(writeStart("ALIS", 2048).bytes, (Bytes{0, 1, 0}));
    ASSERT_TRUE(sendBlocks(pattern(1024)));
    // Another link's peers are not asked about; the owner's link says it is there.
    FileTransfer::abandonIfGone(1, [](uint64_t) { return false; });
    FileTransfer::abandonIfGone(2, [](uint64_t peer) { return peer == 1; });
    EXPECT_TRUE(FileTransfer::active());
    // Once the owner's link reports no peer present, the transfer is dropped.
    FileTransfer::abandonIfGone(2, [](uint64_t) { return false; });
    EXPECT_FALSE(FileTransfer::active());
    {
        Requester::Scope as(kToolB);
        // The partial transfer is gone, so another requester starts at once without waiting
        // kStaleTicks.
        EXPECT_EQ(writeStart("OSDS", 4).bytes, (Bytes{0, 1, 0}));
    }
    // The half-sent ALIS file was never written.
    EXPECT_FALSE(QFile::exists(root.path("/data/configs/alias.json")));
}

// ---- reads ----

TEST_F(FileTransferTest, BlocksReadInAnyOrderAndTheDigestOfTheFile) {
    const Bytes file = pattern(2500);
    ASSERT_TRUE(root.writeFile("/data/modes/MO0a.json", toArray(file)));
    Answer start = readStart("MO0a");
    // Status, sub-command and the found flag 1, then the size as a little-endian 32-bit value:
    // 2500 = 0x09C4.
    ASSERT_EQ(start.bytes, (Bytes{0, 4, 1, 0xC4, 0x09, 0, 0}));  // 2500 bytes
    for (uint32_t at : {2048u, 0u, 1024u}) {
        Answer a = readBlock(at, 1024);
        // The block at 2048 is short: 2500 - 2048 = 452 bytes.
        const size_t n = std::min<size_t>(1024, file.size() - at);
        // Status and sub-command precede the data.
        ASSERT_EQ(a.length, static_cast<int>(2 + n)) << at;
        EXPECT_EQ(Bytes(a.bytes.begin() + 2, a.bytes.end()),
                  Bytes(file.begin() + at, file.begin() + static_cast<long>(at + n)))
            << at;
    }
    Answer end = readEnd();
    // Status and sub-command, then the 16-byte MD5 of the file.
    ASSERT_EQ(end.length, 18);
    EXPECT_EQ(Bytes(end.bytes.begin() + 2, end.bytes.end()), md5(file));
    // Ending the read closes the transfer.
    EXPECT_FALSE(FileTransfer::active());
}

TEST_F(FileTransferTest, NamedReadsFindTheirFiles) {
    ASSERT_TRUE(root.writeFile("/data/configs/alias.json", "names"));
    ASSERT_TRUE(root.writeFile("/data/smartmapping/hall", "mapping"));
    struct Case {
        std::string name;
        uint8_t type;
        Bytes answer;
    };
    // The type picks where the name is looked up: ALIS answers for type 5 with its size 5, and
    // hall for type 13 with size 7. A name under the wrong type, or one leading out of its folder,
    // answers status 0 with found flag and size 0.
    const Case cases[] = {
        {"ALIS", 5, {0, 4, 1, 5, 0, 0, 0}},
        {"hall", 13, {0, 4, 1, 7, 0, 0, 0}},
        {"ALIS", 8, {0, 4, 0, 0, 0, 0, 0}},
        {"hall", 9, {0, 4, 0, 0, 0, 0, 0}},
        {"../configs/alias.json", 13, {0, 4, 0, 0, 0, 0, 0}},
        {"MO0a", 7, {0, 4, 0, 0, 0, 0, 0}},  // not stored
    };
    for (const Case& c : cases) {
        EXPECT_EQ(definedReadStart(c.name, c.type).bytes, c.answer) << c.name;
        // A found read stays open, so each case is cleared to start from no transfer.
        FileTransfer::reset();
    }
}

TEST_F(FileTransferTest, ReadsOfWhatIsNoPlainFileOfItsFolderFindNothing) {
    ASSERT_TRUE(root.writeFile("/data/secret", "secret"));
    ASSERT_TRUE(QDir().mkpath(root.path("/data/rcvrecovery")));
    ASSERT_TRUE(QFile::link(root.path("/data/secret"), root.path("/data/rcvrecovery/link")));
    // A named pipe in the package folder.
    ASSERT_EQ(::mkfifo(QFile::encodeName(root.path("/data/rcvrecovery/fifo")).constData(), 0600),
              0);
    ASSERT_TRUE(QDir().mkpath(root.path("/data/rcvrecovery/folder")));
    // A link, a pipe, a folder and a name with no file all answer not found with status 0, not an
    // error.
    for (const char* name : {"link", "fifo", "folder", "missing"})
        EXPECT_EQ(definedReadStart(name, 9).bytes, (Bytes{0, 4, 0, 0, 0, 0, 0})) << name;
    // An unknown code on a read is reported as not found rather than refused as on a write.
    EXPECT_EQ(readStart("XXXX").bytes, (Bytes{0, 4, 0, 0, 0, 0, 0}));
}

TEST_F(FileTransferTest, ReadBlocksNeedTheirOwnOpenRead) {
    // Without an open read both the block and the end are refused.
    EXPECT_EQ(readBlock(0, 16).bytes, (Bytes{1, 5, Error::NotStarted}));
    EXPECT_EQ(readEnd().bytes, (Bytes{1, 6, Error::NotStarted}));
    ASSERT_TRUE(root.writeFile("/data/configs/omenu.json", "menu"));
    // code() is the found flag; the file holds four bytes.
    ASSERT_EQ(readStart("OSDS").code(), 1);
    // The refused block leaves the read open, as the last read in this test shows.
    EXPECT_EQ(readBlock(0, 70000).bytes, (Bytes{1, 5, Error::BadLength}));  // beyond one frame
    // At the file's end the answer carries status and sub-command only.
    EXPECT_EQ(readBlock(4, 16).length, 2);                                  // at the end: no data
    {
        Requester::Scope as(kToolB);
        // While kToolA's read is open, another requester can neither read nor write.
        EXPECT_EQ(readBlock(0, 4).bytes, (Bytes{1, 5, Error::Busy}));
        EXPECT_EQ(readEnd().bytes, (Bytes{1, 6, Error::Busy}));
        EXPECT_EQ(writeStart("ALIS", 4).bytes, (Bytes{1, 1, Error::Busy}));
    }
    EXPECT_EQ(readBlock(0, 4).bytes, (Bytes{0, 5, 'm', 'e', 'n', 'u'}));
}

// ---- the package store ----

TEST_F(FileTransferTest, DeletingPackagesEmptiesBothFolders) {
    // One visible and one hidden file in each package folder.
    for (const char* f : {"/data/rcvrecovery/QZFX", "/data/rcvrecovery/b",
                          "/data/smartmapping/QZFR", "/data/smartmapping/.hidden"})
        ASSERT_TRUE(root.writeFile(f, "x"));
    ASSERT_TRUE(root.writeFile("/data/configs/alias.json", "names"));
    Request r = xfer(10);
    // Sub-command 10 answers with no code byte; it empties both package folders, hidden files
    // included, and leaves configs alone.
    EXPECT_EQ(send(r).bytes, (Bytes{0, 10}));
    EXPECT_EQ(othersIn("/data/rcvrecovery"), QStringList());
    EXPECT_EQ(othersIn("/data/smartmapping"), QStringList());
    EXPECT_TRUE(QFile::exists(root.path("/data/configs/alias.json")));
}

TEST_F(FileTransferTest, ShortRequestsAreRefused) {
    struct Case {
        Bytes payload;  // from byte 10
        Bytes answer;
    };
    // Each payload stops inside its last field. Sub-command 1's total has two of its four bytes,
    // sub-command 2's length three, and sub-command 3 carries three digest bytes. Sub-command 7
    // carries two of a 200-byte name, sub-command 8 has no type byte and is answered under
    // sub-command 4, and sub-command 5 carries three bytes of its offset.
    const Case cases[] = {
        {{1, 0, 0, 'A', 'L', 'I', 'S', 0, 10, 0}, {1, 1, Error::Truncated}},  // no full total
        {{2, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0}, {1, 2, Error::Truncated}},
        {{3, 0, 0, 0, 0, 1, 2, 3}, {1, 3, Error::Truncated}},
        {{7, 0, 0, 200, 0, 'a', 'b'}, {1, 7, Error::Truncated}},  // name longer than sent
        {{8, 0, 0, 3, 0, 'a', 'b', 'c'}, {1, 4, Error::Truncated}},
        {{5, 0, 0, 0, 0, 0, 0, 0}, {1, 5, Error::Truncated}},
        {{11}, {1, 11}},  // no such sub-command
    };
    for (const Case& c : cases) {
        Request r = Request::local(0xC0);
        r.bytes(c.payload);
        // The failure message names the sub-command.
        EXPECT_EQ(send(r).bytes, c.answer) << int(c.payload[0]);
    }
}

}  // namespace
