#pragma once
// The PC side of command 0xC0: whole files to and from a processor. A put
// sends a start, blocks and an end with the file's MD5 digest, which the
// processor checks before it writes anything; a get reads block by block and
// checks the bytes against the digest the processor gives at the end.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/kelctl/client.h"

namespace kelctl {

constexpr uint8_t kFileCommand = 0xC0;
// The largest block one frame carries: header, sub-command, offset, length
// and the check byte around the data.
constexpr size_t kFileBlockOverhead = 24;
constexpr size_t kMaxFileBlock = Frame::kMaxBody - kFileBlockOverhead;
constexpr size_t kMaxFileSize = 0x500000;  // the processor's transfer buffer

// What a transfer names on the processor: a four-character code (with a
// type byte for the packages), or a package by its name.
struct FileSpec {
    std::string type;  // the word the user gave: app, kernel, logo, ...
    std::string code;  // four characters, or empty for a named package
    uint8_t typeNumber = 0;
    std::string name;  // a named package's name
    bool named() const { return code.empty(); }
    std::string describe() const;
};

// Parses "TYPE [NAME|N]" from `words` (TYPE first); `forGet` allows only
// what the processor can read. false with the reason in `why`.
bool parseFileSpec(const std::vector<std::string>& words, bool forGet, FileSpec& spec,
                   std::string& why);

// Request bodies (header and payload, no check byte).
std::vector<uint8_t> writeStartBody(uint16_t destination, const FileSpec& spec, uint32_t total);
std::vector<uint8_t> writeBlockBody(uint16_t destination, uint32_t offset, const uint8_t* data,
                                    uint32_t length);
std::vector<uint8_t> writeEndBody(uint16_t destination, const uint8_t digest[16]);
std::vector<uint8_t> readStartBody(uint16_t destination, const FileSpec& spec);
std::vector<uint8_t> readBlockBody(uint16_t destination, uint32_t offset, uint32_t length);
std::vector<uint8_t> readEndBody(uint16_t destination);
std::vector<uint8_t> deletePackagesBody(uint16_t destination);

// 16 bytes of MD5 and its hex text.
std::vector<uint8_t> md5Of(const uint8_t* data, size_t length);
std::string hexText(const std::vector<uint8_t>& bytes);

// Called after each block with the bytes done and the total.
using Progress = std::function<void(uint64_t done, uint64_t total)>;

struct TransferResult {
    Status status = Status::Ok;
    std::string error;            // for the user, when status is not Ok
    std::vector<uint8_t> digest;  // the file's MD5 (get: as the processor gave it)
};

// Sends `data` as the file `spec` in blocks of at most `block` bytes. The
// processor writes the file (a flash partition: erases it first) before it
// answers the end: `endTimeoutMs` (when above 0) is the wait for that answer.
TransferResult putFile(Client& client, uint16_t destination, const FileSpec& spec,
                       const std::vector<uint8_t>& data, size_t block,
                       const Progress& progress = nullptr, int endTimeoutMs = 0);
// Reads the file `spec` into `data`. Refused when the processor has no such
// file; Malformed when the bytes do not match the processor's digest.
TransferResult getFile(Client& client, uint16_t destination, const FileSpec& spec,
                       std::vector<uint8_t>& data, size_t block,
                       const Progress& progress = nullptr);
// Removes every receiving-card package on the processor.
TransferResult deletePackages(Client& client, uint16_t destination);

}  // namespace kelctl
