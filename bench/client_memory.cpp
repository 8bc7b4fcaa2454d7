// Resident memory of the control link's process around a burst of clients
// that never read: at rest, at the peak of the burst, and once the clients are
// gone, each as a ratio against the resting size of the same run.
//   client_memory [--clients N] [--requests R] [--port P --pid PID]
// Each client asks for R large parameter reads without reading the answers,
// then leaves a large frame unfinished; then all of them close. Without
// --port the control link runs in this process on a free port; with it, the
// process PID (the application) is measured.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/local_link.h"
#include "bench/loopback_socket.h"
#include "tools/kelctl/client.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double residentMiB(int pid) {
    std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) /
           (1024.0 * 1024.0);
}

// Samples the resident size for `span` and returns the largest.
double peakOver(int pid, std::chrono::milliseconds span) {
    double most = residentMiB(pid);
    for (auto end = Clock::now() + span; Clock::now() < end;) {
        std::this_thread::sleep_for(20ms);
        most = std::max(most, residentMiB(pid));
    }
    return most;
}

// The resident size once it stopped falling: the server may still be
// noticing the closed sockets and giving their memory back.
double settled(int pid) {
    double last = residentMiB(pid);
    for (int k = 0; k < 50; ++k) {
        std::this_thread::sleep_for(100ms);
        double now = residentMiB(pid);
        if (now >= last - 0.05) return now;
        last = now;
    }
    return last;
}

// A small receive window, so the answers pile up on the server's side.
int openClient(int port) { return connectLoopback(port, 4096); }

bool sendAll(int fd, const std::vector<uint8_t>& bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
        ssize_t r = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (r <= 0) return false;
        at += static_cast<size_t>(r);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int clients = 250, requests = 2, frames = 4, port = 0, pid = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--clients"))
            clients = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--requests"))
            requests = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--frames"))
            frames = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--port"))
            port = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--pid"))
            pid = std::atoi(argv[i + 1]);
    }
    std::unique_ptr<LocalLink> link;
    if (port == 0) {
        link = std::make_unique<LocalLink>();
        port = link->port();
        pid = static_cast<int>(::getpid());
    }
    if (pid == 0) {
        std::fprintf(stderr, "--port needs --pid of the process to measure\n");
        return 2;
    }

    // One request to make sure the link is up and its first allocations are made.
    {
        kelctl::Client c;
        std::vector<uint8_t> data;
        if (c.connect("127.0.0.1", static_cast<uint16_t>(port), 5000) != kelctl::Status::Ok ||
            c.readRam(0, 256, data) != kelctl::Status::Ok) {
            std::fprintf(stderr, "the control link does not answer on port %d\n", port);
            return 2;
        }
    }
    double rest = settled(pid);

    const std::vector<uint8_t> read =
        kelctl::encodeRequest(kelctl::readRamBody(kelctl::kLocalAddress, 0, 60000));
    // A large frame of a command nobody handles: queued, then answered with a header.
    const std::vector<uint8_t> large = kelctl::encodeRequest(kelctl::makeBody(
        kelctl::kLocalAddress, kelctl::kPcAddress, 0x55, std::vector<uint8_t>(60000, 0x22)));
    std::vector<uint8_t> unfinished(100 * 1024, 0x11);
    unfinished[0] = 0xA5;

    std::vector<int> fds;
    int refused = 0;
    for (int k = 0; k < clients; ++k) {
        int fd = openClient(port);
        if (fd < 0) {
            ++refused;
            continue;
        }
        fds.push_back(fd);
        for (int r = 0; r < requests; ++r) sendAll(fd, read);
        for (int f = 0; f < frames; ++f) sendAll(fd, large);
        sendAll(fd, unfinished);
    }
    double peak = peakOver(pid, 1500ms);
    for (int fd : fds) ::close(fd);
    double after = settled(pid);

    std::printf(
        "clients=%d refused=%d requests=%d frames=%d rest_mib=%.1f peak_mib=%.1f after_mib=%.1f "
        "peak_ratio=%.2f after_ratio=%.2f\n",
        clients, refused, requests, frames, rest, peak, after, peak / rest, after / rest);
    return 0;
}
