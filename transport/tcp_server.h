#pragma once
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "protocol/protocol_phy.h"
#include "transport/tcp_client.h"

// What one client may make the server keep. A client stays below about
// 64 KiB unread input + one open frame + queued frames + unsent answers, so
// even a full house of clients sending the largest frames stays bounded.
struct TcpServerLimits {
    // A newcomer beyond it takes the place of a client that never sent a
    // whole frame, the newest of them; only when every client has sent
    // frames, of the one idle longest.
    size_t maxClients = 256;
    size_t maxQueuedFrames = 64;              // complete frames waiting, per client
    size_t maxQueuedBytes = Frame::kMaxWire;  // their bytes, per client (one frame may overshoot)
    size_t maxOutput = 2 * Frame::kMaxWire;   // unsent answer bytes, per client
    int socketSendBuffer = 0;                 // SO_SNDBUF of client sockets; 0: system's
    // A client that neither sends nor takes answers for this many ticks is
    // dropped; 0: never. The cap does not need it (a newcomer at the cap
    // takes the place of another client); it frees the slots and memory of
    // connections whose PC went away without closing them. The PC tool keeps
    // its connection open between commands while a user works on a page, so
    // it is long: 10 minutes.
    uint32_t idleTimeoutTicks = 60000;
};

// A complete wire frame and the client it came from.
struct ReceivedFrame {
    uint64_t client = 0;
    std::vector<uint8_t> wire;
};

// The listening socket and the connected clients of the TCP control link.
// Each client has its own reassembly state and queue of complete frames;
// clients with frames take turns, and a client's next frame is handed out
// only once its previous one was served, so each client's answers keep the
// order of its requests. Only the link's thread uses it, except wake().
class TcpServer {
public:
    explicit TcpServer(const TcpServerLimits& limits = TcpServerLimits());
    ~TcpServer();
    TcpServer(const TcpServer&) = delete;
    TcpServer& operator=(const TcpServer&) = delete;

    // Listens on `port` (0: any free port). 0 on success, 255 on failure.
    // `address`: the IPv4 address to listen on, empty for every interface.
    int initialize(int port, const std::string& address = {});
    // One polling pass: waits up to `timeoutMs` for traffic, accepts, receives,
    // cuts frames and flushes pending answers. 0, or 255 when the wait failed.
    int recvData(int timeoutMs);
    // Sends an answer to a client without blocking; what the socket does not
    // take is kept and flushed by later passes. 0 when sent or kept, else 255.
    int sendData(const uint8_t* buffer, size_t length, uint64_t client);
    // Takes the oldest complete frame of the client whose turn it is; that
    // client gets no other frame until frameServed().
    bool popFrame(ReceivedFrame& frame);
    // The client's frame was answered (or needs no answer): its next may go.
    void frameServed(uint64_t client);
    // Whether popFrame() has a frame to give.
    bool hasFrames() const { return !turns_.empty(); }
    // Ends the current wait early; callable from any thread.
    void wake();

    bool listening() const { return listenFd_ >= 0; }
    uint16_t port() const { return port_; }
    // Connected clients; readable from any thread.
    size_t clientCount() const { return clientCount_; }
    bool hasClient(uint64_t client) const { return clients_.count(client) != 0; }
    // Bytes kept for all clients: unread input, open frames, queued frames, unsent answers.
    size_t heldBytes() const;

private:
    void acceptClients();
    void receive(TcpClient& c, const uint8_t* data, size_t length);
    void cutFrames(TcpClient& c, const uint8_t* data, size_t length, size_t& used);
    bool canQueue(const TcpClient& c) const;
    bool flush(TcpClient& c);
    void readClient(TcpClient& c, bool& gone);
    void dropClient(uint64_t id);
    void dropIdleClients();
    bool makeRoom();
    int idleWaitMs() const;
    void releaseMemory();

    TcpServerLimits limits_;
    int listenFd_ = -1;
    int wakeFd_ = -1;
    uint16_t port_ = 0;
    uint64_t nextId_ = 1;
    std::map<uint64_t, TcpClient> clients_;
    std::atomic<size_t> clientCount_{0};
    std::deque<uint64_t> turns_;  // clients with frames queued and none in service, next first
    size_t queuedFrames_ = 0;
    std::vector<uint8_t> scratch_;
    std::chrono::steady_clock::time_point acceptPausedUntil_{};
    size_t releasedBytes_ = 0;  // freed since memory was last handed back to the system
};
