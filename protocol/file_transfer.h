#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

// Command 0xC0: whole files between the PC tool and the processor. A write
// is a start, blocks and an end whose MD5 digest must match before anything
// is written; a read streams an open file block by block and ends with its
// digest. One transfer exists at a time for every link together and belongs
// to the requester that started it (Requester::current()); it has its own
// buffer, allocated at the start and released when it ends.
//
// Answers: byte 10 status (0 done, 1 refused), byte 11 the sub-command,
// byte 12 an error code (below) where the answer has one.
namespace FileTransfer {
constexpr uint8_t kCommand = 0xC0;
constexpr uint32_t kBufferSize = 0x500000;  // the largest file a write takes
// A transfer silent for this long (10 ms ticks) ends by itself, writing
// nothing; until then another requester is refused as busy.
constexpr uint32_t kStaleTicks = 1000;

enum Sub : uint8_t {
    WriteStart = 1,
    WriteBlock = 2,
    WriteEnd = 3,
    ReadStart = 4,
    ReadBlock = 5,
    ReadEnd = 6,
    DefinedWriteStart = 7,
    DefinedReadStart = 8,
    ReadDirPara = 9,
    DeletePackages = 10,
};

// Byte 12 of an answer.
enum Error : uint8_t {
    Ok = 0,
    DigestMismatch = 1,  // write end (status 0): nothing was written
    UnknownType = 2,     // a code without a type, a mode outside 1 to 16
    Busy = 3,            // another requester's transfer is in progress
    BadLength = 4,       // a total above the buffer (or none for app or kernel), a block past it
    BadName = 5,         // a file name that would leave its folder
    NotStarted = 6,      // a block or an end without a transfer of this requester
    WriteFailed = 7,     // the digest matched but the destination could not be written
    Truncated = 8,       // the request is shorter than its fields say
};

// The handler of command 0xC0 (message_deal's table).
int command(uint8_t* body, size_t length);

// Ends, writing nothing, a transfer whose requester on `link` is no longer
// there: `present(peer)` says whether that peer is still connected. Called by
// a link's thread between frames; costs one atomic load when there is nothing
// to check.
void abandonIfGone(uint8_t link, const std::function<bool(uint64_t peer)>& present);

// Ends, writing nothing, a transfer silent for kStaleTicks (its update
// indication with it). Returns the ticks until it must look again, 0 when no
// transfer is going on. The timed duties run it.
uint32_t expireIfSilent();

// Whether a transfer is in progress (tests, diagnostics).
bool active();
// Forgets any transfer, writing nothing (tests).
void reset();
}  // namespace FileTransfer
