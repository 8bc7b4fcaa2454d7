/*
 * Builds the file-transfer request bodies and runs the put, get and delete exchanges over a
 * Client. parseFileSpec turns the tool's words into a FileSpec through kTypes, and the start
 * bodies carry either its four-character code or, for named specs, its name. A put sends a start,
 * then block requests pipelined up to kBlocksInFlight ahead of their answers while MD5 runs over
 * the bytes sent, and ends by sending that digest. A get asks for each block in turn and compares
 * its own MD5 with the digest in the end answer. Every answer passes through check, which turns
 * wrong or refused answers into a TransferResult with text.
 */
#include "tools/kelctl/file_transfer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/md5.h"
#include "protocol/file_transfer.h"

namespace kelctl {

namespace {

// The number of block requests a put may have sent without an answer yet; a fifth waits until one
// answer arrives.
constexpr size_t kBlocksInFlight = 4;

// The sub-commands are the processor's own.
using namespace FileTransfer;

// The processor's reasons for a refusal (byte 12).
const char* refusalText(uint8_t code) {
    // Codes outside 1-8, including the 0 used when an answer has no byte 12, give the general
    // text.
    switch (code) {
        case 1:
            return "the file's digest did not match what arrived; nothing was written";
        case 2:
            return "the processor does not know this file type";
        case 3:
            return "the processor is busy with another tool's transfer; try again later";
        case 4:
            return "the processor refused the length (too large, or an empty app or kernel)";
        case 5:
            return "the processor refused the file name";
        case 6:
            return "the processor lost the transfer (another tool took it over)";
        case 7:
            return "the processor could not write the file";
        case 8:
            return "the processor found the request too short";
        default:
            return "the processor refused the request";
    }
}

struct TypeWord {
    const char* word;
    const char* code;  // null: a package, by name or by its default name
    uint8_t typeNumber;
    // false makes parseFileSpec refuse the type for a get before any request is made.
    bool readable;
};

// Looked up by the first word. A null code makes mode build its code from its number, and makes
// recovery and mapping carry a name.
const TypeWord kTypes[] = {
    {"app", "FMCU", 1, false},      {"kernel", "FKRN", 3, false},   {"logo", "LOGO", 4, false},
    {"alias", "ALIS", 5, true},     {"mode", nullptr, 7, true},     {"omenu", "OSDS", 8, true},
    {"recovery", nullptr, 9, true}, {"mapping", nullptr, 13, true},
};

// Returns a body whose payloadAfterSub bytes after the sub-command are zero; callers write their
// fields into it at fixed body offsets.
std::vector<uint8_t> fileBody(uint16_t destination, uint8_t sub, size_t payloadAfterSub) {
    std::vector<uint8_t> payload(1 + payloadAfterSub, 0);
    payload[0] = sub;
    return makeBody(destination, kPcAddress, kFileCommand, payload);
}

void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t get32(const std::vector<uint8_t>& b, size_t at) {
    // The top byte is widened to uint32_t before the 24-bit shift, since an int shift of a byte of
    // 0x80 or more would pass the sign bit; the lower three bytes fit in an int.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// A start naming a package or one of the fixed files by its code.
std::vector<uint8_t> namedStart(uint16_t destination, uint8_t sub, const FileSpec& spec,
                                size_t after) {
    // From body offset 13: the 16-bit name length, the name, one type byte, then `after` bytes for
    // the caller. The 2 + 2 counts two zero bytes before the length plus the length itself.
    // Example: "QZFX" in a write start gives length at 13-14, name at 15-18, type at 19 and total
    // at 20-23.
    std::vector<uint8_t> b = fileBody(destination, sub, 2 + 2 + spec.name.size() + 1 + after);
    put16(b, 13, static_cast<uint16_t>(spec.name.size()));
    std::memcpy(b.data() + 15, spec.name.data(), spec.name.size());
    b[15 + spec.name.size()] = spec.typeNumber;
    return b;
}

TransferResult failure(Status status, const std::string& text) {
    TransferResult r;
    r.status = status;
    r.error = text;
    return r;
}

// Checks that an answer is the processor's to a file request `sub`.
Status check(const Answer& answer, uint8_t sub, TransferResult& result) {
    // An answer belongs to this request only when it is addressed to the PC, carries the file
    // command and repeats the sub-command at byte 11; anything else is Malformed.
    if (answer.destination() != kPcAddress || answer.command() != kFileCommand ||
        answer.body.size() < 12 || answer.body[11] != sub) {
        result = failure(Status::Malformed, "the answer is not about the request sent");
        return Status::Malformed;
    }
    if (answer.status() != 0) {
        // A refusal's reason is byte 12; a refusal without that byte reads as code 0, the general
        // text.
        const uint8_t code = answer.body.size() > 12 ? answer.body[12] : 0;
        result = failure(Status::Refused, refusalText(code));
        return Status::Refused;
    }
    return Status::Ok;
}

// Sends a request and checks its answer.
Status ask(Client& client, const std::vector<uint8_t>& body, uint8_t sub, Answer& answer,
           TransferResult& result) {
    // A link failure keeps the client's own message as the error text.
    Status s = client.transact(body, answer);
    if (s != Status::Ok) {
        result = failure(s, client.error());
        return s;
    }
    return check(answer, sub, result);
}

// The answer to a request sent before.
Status awaitAnswer(Client& client, uint8_t sub, Answer& answer, TransferResult& result) {
    // Nothing is sent here: it reads the next frame within the client's current timeout. Answers
    // are taken in arrival order and are not matched to block offsets.
    std::vector<uint8_t> wire;
    Status s = client.receiveFrame(wire, client.timeout());
    if (s == Status::Ok && decodeAnswer(wire, answer) != Status::Ok) s = Status::Malformed;
    if (s != Status::Ok) {
        result =
            failure(s, s == Status::Malformed ? "an answer with a bad check byte" : client.error());
        return s;
    }
    return check(answer, sub, result);
}

}  // namespace

std::string FileSpec::describe() const {
    // The mode's code holds its number in two hex digits: "MO0c" gives "mode 12".
    if (type == "mode") return "mode " + std::to_string(std::stoi(code.substr(2), nullptr, 16));
    if (!name.empty()) return type + " " + name;
    return type;
}

bool parseFileSpec(const std::vector<std::string>& words, bool forGet, FileSpec& spec,
                   std::string& why) {
    // spec is reset first, so a failed parse leaves no fields from an earlier one.
    spec = FileSpec();
    if (words.empty()) {
        why = "no file type";
        return false;
    }
    const TypeWord* t = nullptr;
    for (const TypeWord& candidate : kTypes)
        if (words[0] == candidate.word) t = &candidate;
    if (!t) {
        why = "unknown file type " + words[0];
        return false;
    }
    // Tested before the remaining words, so "get app" fails on the type whatever follows.
    if (forGet && !t->readable) {
        why = "the processor does not give out its " + words[0];
        return false;
    }
    spec.type = t->word;
    spec.typeNumber = t->typeNumber;
    if (t->code) {
        spec.code = t->code;
        // Fixed files take no further word; an extra word makes the parse fail.
        return words.size() == 1;
    }
    if (spec.type == "mode") {
        char* end = nullptr;
        const long n = words.size() > 1 ? std::strtol(words[1].c_str(), &end, 10) : 0;
        // The number must be decimal that strtol consumes entirely, and within 1-16; "7x", "0" and
        // "17" are refused.
        if (words.size() != 2 || !end || *end || n < 1 || n > 16) {
            why = "mode needs a number 1-16";
            return false;
        }
        char code[5];
        // Two lower-case hex digits: mode 12 gives "MO0c" and mode 16 gives "MO10". The code is
        // always four characters, which the start bodies copy.
        std::snprintf(code, sizeof code, "MO%02lx", n);
        spec.code = code;
        return true;
    }
    // Packages: by name, or under the name the processor gives the one package.
    const std::string defaultName = spec.type == "recovery" ? "QZFX" : "QZFR";
    // Without a second word, the default package name for the type is used.
    spec.name = words.size() > 1 ? words[1] : defaultName;
    // At most one word after the type. A name is refused when empty, over 255 bytes, containing
    // '/', or equal to "." or "..".
    if (words.size() > 2 || spec.name.empty() || spec.name.size() > 255 ||
        spec.name.find('/') != std::string::npos || spec.name == "." || spec.name == "..") {
        why = "a package name is a plain file name";
        return false;
    }
    return true;
}

std::vector<uint8_t> writeStartBody(uint16_t destination, const FileSpec& spec, uint32_t total) {
    if (spec.named()) {
        std::vector<uint8_t> b = namedStart(destination, DefinedWriteStart, spec, 4);
        // For named specs the total follows the type byte, at 16 + the name length.
        put32(b, 16 + spec.name.size(), total);
        return b;
    }
    // Fixed files: code at 13-16, type number at 17, total at 18-21.
    std::vector<uint8_t> b = fileBody(destination, WriteStart, 11);
    std::memcpy(b.data() + 13, spec.code.data(), 4);
    b[17] = spec.typeNumber;
    put32(b, 18, total);
    return b;
}

// A block request built in `b`, whose memory a put keeps from block to block.
void writeBlockInto(std::vector<uint8_t>& b, uint16_t destination, uint32_t offset,
                    const uint8_t* data, uint32_t length) {
    // Data starts at 23, after the offset (15-18) and the length (19-22).
    constexpr size_t kDataAt = 23;
    b.resize(kDataAt + length);
    // resize keeps the previous block's bytes, so the header is zeroed before its fields are
    // written. The data part is overwritten by the memcpy.
    std::fill(b.begin(), b.begin() + kDataAt, 0);
    put16(b, 0, destination);
    put16(b, 2, kPcAddress);
    b[9] = kFileCommand;
    b[10] = WriteBlock;
    put32(b, 15, offset);
    put32(b, 19, length);
    if (length) std::memcpy(b.data() + kDataAt, data, length);
}

std::vector<uint8_t> writeBlockBody(uint16_t destination, uint32_t offset, const uint8_t* data,
                                    uint32_t length) {
    std::vector<uint8_t> b;
    writeBlockInto(b, destination, offset, data, length);
    return b;
}

std::vector<uint8_t> writeEndBody(uint16_t destination, const uint8_t digest[16]) {
    std::vector<uint8_t> b = fileBody(destination, WriteEnd, 20);
    // The 16 digest bytes go at 15-30.
    std::memcpy(b.data() + 15, digest, 16);
    return b;
}

std::vector<uint8_t> readStartBody(uint16_t destination, const FileSpec& spec) {
    if (spec.named()) return namedStart(destination, DefinedReadStart, spec, 0);
    std::vector<uint8_t> b = fileBody(destination, ReadStart, 6);
    // Only the four-character code at 13-16; unlike the write start, there is no type number or
    // length.
    std::memcpy(b.data() + 13, spec.code.data(), 4);
    return b;
}

std::vector<uint8_t> readBlockBody(uint16_t destination, uint32_t offset, uint32_t length) {
    std::vector<uint8_t> b = fileBody(destination, ReadBlock, 12);
    put32(b, 15, offset);
    put32(b, 19, length);
    return b;
}

std::vector<uint8_t> readEndBody(uint16_t destination) { return fileBody(destination, ReadEnd, 0); }

std::vector<uint8_t> deletePackagesBody(uint16_t destination) {
    return fileBody(destination, DeletePackages, 0);
}

std::vector<uint8_t> md5Of(const uint8_t* data, size_t length) {
    MD5 md5;
    md5.update(data, length);
    const QByteArray d = md5.digest();
    return std::vector<uint8_t>(d.begin(), d.end());
}

std::string hexText(const std::vector<uint8_t>& bytes) {
    std::string text;
    char two[3];
    for (uint8_t b : bytes) {
        std::snprintf(two, sizeof two, "%02x", b);
        text += two;
    }
    return text;
}

TransferResult putFile(Client& client, uint16_t destination, const FileSpec& spec,
                       const std::vector<uint8_t>& data, size_t block, const Progress& progress,
                       int endTimeoutMs) {
    TransferResult result;
    if (data.size() > kMaxFileSize)
        return failure(Status::Usage, "the file is larger than the processor's 5 MiB buffer");
    // Block is clamped to 1..kMaxFileBlock, so a zero block cannot stall the loop.
    block = std::max<size_t>(1, std::min(block, kMaxFileBlock));
    // The digest grows block by block while the processor works on the blocks sent.
    MD5 digest;
    const uint32_t total = static_cast<uint32_t>(data.size());
    Answer answer;
    const uint8_t startSub = spec.named() ? DefinedWriteStart : WriteStart;
    // The start answer only has to pass check; its content is not read.
    if (ask(client, writeStartBody(destination, spec, total), startSub, answer, result) !=
        Status::Ok)
        return result;
    // Blocks go out ahead of their answers, a few at a time, so that the
    // processor works on one while the next travels.
    size_t sentAt = 0, answered = 0, inFlight = 0;
    std::vector<uint8_t> body, wire;
    // Example: 10000 bytes in blocks of 4096 sends three requests at once (4096, 4096, 1808).
    // answered then moves to 4096, 8192 and 10000 as their answers arrive.
    while (answered < data.size()) {
        while (inFlight < kBlocksInFlight && sentAt < data.size()) {
            const uint32_t n = static_cast<uint32_t>(std::min(block, data.size() - sentAt));
            writeBlockInto(body, destination, static_cast<uint32_t>(sentAt), data.data() + sentAt,
                           n);
            encodeRequestInto(body, wire);
            if (Status s = client.sendRaw(wire.data(), wire.size()); s != Status::Ok)
                return failure(s, client.error());
            // The digest is updated in sending order, which is file order, so once the loop ends
            // it covers every byte.
            digest.update(data.data() + sentAt, n);
            sentAt += n;
            ++inFlight;
        }
        if (awaitAnswer(client, WriteBlock, answer, result) != Status::Ok) return result;
        --inFlight;
        // answered advances one whole block per answer, capped at the size, so progress reports
        // acknowledged bytes without knowing which block was answered.
        answered = std::min(data.size(), answered + block);
        if (progress) progress(answered, data.size());
    }
    // An empty file sends no block; a single call of 0 of 0 still draws a finished bar.
    if (data.empty() && progress) progress(0, 0);
    const QByteArray d = digest.digest();
    result.digest.assign(d.begin(), d.end());
    // Raised just before the end request so the end answer gets the longer wait; endTimeoutMs of 0
    // or less keeps the client's timeout.
    if (endTimeoutMs > 0) client.setTimeout(endTimeoutMs);
    if (ask(client, writeEndBody(destination, result.digest.data()), WriteEnd, answer, result) !=
        Status::Ok)
        return result;
    // A mismatch is answered with status 0 and error 1: nothing was written.
    if (answer.body.size() < 13 || answer.body[12] != 0) {
        // A missing byte 12 reads as 0xFF, which refusalText maps to its general text.
        const uint8_t code = answer.body.size() > 12 ? answer.body[12] : 0xFF;
        return failure(Status::Refused, refusalText(code));
    }
    return result;
}

TransferResult getFile(Client& client, uint16_t destination, const FileSpec& spec,
                       std::vector<uint8_t>& data, size_t block, const Progress& progress) {
    TransferResult result;
    data.clear();
    block = std::max<size_t>(1, std::min(block, kMaxFileBlock));
    Answer answer;
    if (ask(client, readStartBody(destination, spec), ReadStart, answer, result) != Status::Ok)
        return result;
    // Byte 12 of the start answer is 1 when the file exists; its length follows at 13-16.
    if (answer.body.size() < 17 || answer.body[12] != 1)
        return failure(Status::Refused, "the processor has no " + spec.describe() + " file");
    const uint32_t total = get32(answer.body, 13);
    data.reserve(total);
    while (data.size() < total) {
        // Blocks are requested one at a time, each starting at the count received so far. Example:
        // total 5000 in blocks of 2048 asks 2048 at 0, 2048 at 2048, then 904 at 4096.
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(block, total - data.size()));
        if (ask(client, readBlockBody(destination, static_cast<uint32_t>(data.size()), n),
                ReadBlock, answer, result) != Status::Ok)
            return result;
        // The data follows byte 12. A shorter answer than asked is accepted and the next request
        // starts where it ended. Zero bytes would repeat the same request forever, and more than
        // asked could pass total, so both fail.
        const size_t got = answer.body.size() - 12;
        if (got == 0 || got > n)
            return failure(Status::Malformed, "the processor sent " + std::to_string(got) +
                                                  " bytes for a block of " + std::to_string(n));
        data.insert(data.end(), answer.body.begin() + 12, answer.body.end());
        if (progress) progress(data.size(), total);
    }
    // A file of length 0 comes straight here without any block request.
    if (ask(client, readEndBody(destination), ReadEnd, answer, result) != Status::Ok) return result;
    if (answer.body.size() < 28)
        return failure(Status::Malformed, "the processor's end of the read has no digest");
    // The digest is bytes 12-27 of the end answer.
    result.digest.assign(answer.body.begin() + 12, answer.body.begin() + 28);
    if (md5Of(data.data(), data.size()) != result.digest) {
        TransferResult bad =
            failure(Status::Malformed, "the bytes received do not match the processor's digest " +
                                           hexText(result.digest));
        // The processor's digest is kept in the failure so the caller can show it.
        bad.digest = result.digest;
        return bad;
    }
    return result;
}

TransferResult deletePackages(Client& client, uint16_t destination) {
    TransferResult result;
    Answer answer;
    // ask fills result on any failure, so its return value is not needed here.
    ask(client, deletePackagesBody(destination), DeletePackages, answer, result);
    return result;
}

}  // namespace kelctl
