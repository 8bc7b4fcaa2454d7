#pragma once
#include <cstdint>

// Who sent the frame a handler is serving: the link's number (1 serial,
// 2 TCP, 3 UDP, 4 cloud) and the peer on that link (a TCP client, a UDP
// sender). Services that belong to one PC tool at a time (the file transfer)
// tell their owner from everyone else by it. Handlers run in their link's
// thread, so the link sets it for the calling thread while it dispatches.
namespace Requester {
using Id = uint64_t;
constexpr int kLinkShift = 56;
constexpr Id kPeerMask = (Id{1} << kLinkShift) - 1;

constexpr Id make(uint8_t link, uint64_t peer) {
    return (Id{link} << kLinkShift) | (peer & kPeerMask);
}
constexpr uint8_t linkOf(Id id) { return static_cast<uint8_t>(id >> kLinkShift); }
constexpr uint64_t peerOf(Id id) { return id & kPeerMask; }

// The requester of the frame being dispatched on this thread; 0 outside a link.
Id current();

// Names the requester for the calling thread until it goes out of scope.
class Scope {
public:
    explicit Scope(Id id);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    Id previous_;
};
}  // namespace Requester
