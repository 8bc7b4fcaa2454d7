#pragma once
#include <netinet/in.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "transport/frame_cutter.h"

// A datagram, or a frame cut from datagrams, and the peer it came from.
struct UdpDatagram {
    sockaddr_in peer{};
    std::vector<uint8_t> data;
};

struct UdpServerOptions {
    int controlPort = 5008;  // 0: any free port
    int wifiPort = 13769;    // 0: any free port; -1: no WiFi socket
    // IPv4 address the sockets bind to; empty: every interface.
    std::string listenAddress;
    // Where answers go (at the requester's port). Bound to a loopback address,
    // the server never sends beyond this machine: a broadcast address outside
    // the loopback range is replaced by 127.255.255.255.
    std::string broadcastAddress = "255.255.255.255";
    size_t maxOpenPeers = 64;     // peers with a frame begun but not ended
    size_t maxQueuedFrames = 64;  // beyond it the control sockets are not read
    size_t maxWifiQueue = 256;    // received WiFi datagrams kept for the WiFi manager
};

// The sockets of the UDP link: the control socket (and, when bound to one
// address, a second socket on the broadcast address that hears discoveries)
// and the WiFi module's socket. Frames are cut per peer. The control side
// belongs to the link's thread, the WiFi side's receive and send to their
// threads; wake() and the WiFi queue and hook may be used from any thread.
class UdpServer {
public:
    // Given the datagram and its peer (the broadcast address at its port).
    using WifiHook =
        std::function<void(const uint8_t* data, size_t length, const sockaddr_in& peer)>;

    explicit UdpServer(const UdpServerOptions& options = UdpServerOptions());
    ~UdpServer();
    UdpServer(const UdpServer&) = delete;
    UdpServer& operator=(const UdpServer&) = delete;

    // Creates and binds the sockets. 0, or 255 when the control socket failed.
    int initialize();

    // One pass over the control sockets: waits up to `timeoutMs` (-1: until
    // traffic or a wake), receives and cuts frames. 0, or 255 when the wait failed.
    int recvData(int timeoutMs);
    bool popFrame(UdpDatagram& frame);
    bool hasFrames() const { return !frames_.empty(); }
    // Sends to the broadcast address at the peer's port. 0 or 255.
    int sendData(const uint8_t* buffer, size_t length, const sockaddr_in& peer);
    void wake();

    // One pass over the WiFi socket, waiting up to `timeoutMs` (-1: until a
    // datagram or wakeWifi()). 0, or 255 when the wait failed.
    int recvData_13769(int timeoutMs);
    void wakeWifi();
    // Sends to `peer` (a peer taken from a received datagram: the broadcast
    // address at its port). 0 or 255.
    int sendData_13769(const uint8_t* buffer, size_t length, const sockaddr_in& peer);
    bool popWifiDatagram(UdpDatagram& datagram);
    // Called with every datagram from the WiFi module, on the WiFi receive
    // thread; datagrams that came before there was a hook are handed to it
    // first, in the order they came.
    void setWifiHook(WifiHook hook);

    bool listening() const { return controlFd_ >= 0; }
    uint16_t controlPort() const { return controlPort_; }
    uint16_t wifiPort() const { return wifiPort_; }
    // Whether the second socket for broadcasts exists (bound to one address).
    bool hearsBroadcasts() const { return broadcastFd_ >= 0; }
    // The address answers go to, after the loopback rule.
    in_addr broadcast() const { return broadcast_; }
    size_t openPeers() const { return peers_.size(); }

private:
    int openSocket(const in_addr& address, int port, bool reuse, uint16_t* boundPort);
    void receiveFrom(int fd);
    void cut(const sockaddr_in& peer, const uint8_t* data, size_t length);
    void deliverUnheard();
    bool destination(const sockaddr_in& peer, sockaddr_in& to);

    UdpServerOptions options_;
    in_addr listen_{};
    in_addr broadcast_{};
    bool loopbackOnly_ = false;
    int controlFd_ = -1;
    int broadcastFd_ = -1;
    int wifiFd_ = -1;
    int wakeFd_ = -1;
    int wifiWakeFd_ = -1;
    uint16_t controlPort_ = 0;
    uint16_t wifiPort_ = 0;
    std::vector<uint8_t> scratch_;
    std::vector<uint8_t> wifiScratch_;
    // Peers in the middle of a frame, by address and port.
    std::map<uint64_t, FrameCutter> peers_;
    std::deque<uint64_t> peerOrder_;  // oldest first
    std::deque<UdpDatagram> frames_;
    std::mutex wifiMutex_;
    std::deque<UdpDatagram> wifiQueue_;
    std::deque<UdpDatagram> unheard_;  // came while there was no hook
    WifiHook wifiHook_;
    std::atomic<bool> refusedReported_{false};
};
