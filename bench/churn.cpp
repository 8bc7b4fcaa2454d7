// A working PC tool under connection churn: one client keeps its connection
// and reads every --poll-ms while connections arrive at --rate per second,
// each sending one byte and staying open until --hold newer ones came (so
// the application sits at its client cap and has to make room). Reports how
// often the working client lost its connection, its read time under churn as
// a ratio against a plain read with no other traffic measured first in the
// same run, and the event-log lines the churn wrote.
//   churn --port P --root DIR [--seconds S] [--rate R] [--hold H] [--poll-ms M]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "bench/loopback_socket.h"
#include "tools/kelctl/client.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct Args {
    int port = 0;
    std::string root;
    int seconds = 20;
    int rate = 195;
    int hold = 300;
    int pollMs = 2000;
};

bool parse(int argc, char** argv, Args& a) {
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string k = argv[i];
        int v = std::atoi(argv[i + 1]);
        if (k == "--port") a.port = v;
        if (k == "--root") a.root = argv[i + 1];
        if (k == "--seconds") a.seconds = std::max(1, v);
        if (k == "--rate") a.rate = std::max(1, v);
        if (k == "--hold") a.hold = std::max(1, v);
        if (k == "--poll-ms") a.pollMs = std::max(10, v);
    }
    if (a.port > 0 && !a.root.empty()) return true;
    std::fprintf(stderr,
                 "usage: churn --port P --root DIR [--seconds S] [--rate R] [--hold H] "
                 "[--poll-ms M]\n");
    return false;
}

// Lines of the event log and of the file it was rotated into.
long logLines(const std::string& root) {
    long lines = 0;
    const QString log = QString::fromStdString(root) + "/data/tarvosk/log/jtcEnglneLog";
    for (const QString& path : {log, log + ".1"}) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) continue;
        lines += f.readAll().count('\n');
    }
    return lines;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One read of the parameter image, in milliseconds; negative when it failed.
double timedRead(kelctl::Client& c) {
    std::vector<uint8_t> data;
    auto t0 = Clock::now();
    if (c.readRam(0x562, 4, data) != kelctl::Status::Ok) return -1;
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

bool connectTool(kelctl::Client& c, int port) {
    c.close();
    if (c.connect("127.0.0.1", static_cast<uint16_t>(port), 5000) != kelctl::Status::Ok)
        return false;
    c.setTimeout(5000);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Args a;
    if (!parse(argc, argv, a)) return 2;
    kelctl::Client tool;
    if (!connectTool(tool, a.port)) {
        std::fprintf(stderr, "cannot connect to port %d\n", a.port);
        return 1;
    }
    std::vector<double> plain;
    for (int k = 0; k < 21; ++k) {
        double ms = timedRead(tool);
        if (ms < 0) {
            std::fprintf(stderr, "reference read failed: %s\n", tool.error().c_str());
            return 1;
        }
        plain.push_back(ms);
    }

    const long linesBefore = logLines(a.root);
    std::atomic<bool> stop{false};
    std::atomic<long> opened{0}, refused{0};
    std::thread flood([&] {
        std::deque<int> open;
        const auto step = std::chrono::duration_cast<Clock::duration>(1s) / a.rate;
        auto next = Clock::now();
        while (!stop) {
            int fd = connectLoopback(a.port);
            if (fd < 0) {
                ++refused;
            } else {
                const uint8_t byte = 0x00;
                (void)!::send(fd, &byte, 1, MSG_NOSIGNAL);
                open.push_back(fd);
                ++opened;
            }
            while (static_cast<int>(open.size()) > a.hold) {
                ::close(open.front());
                open.pop_front();
            }
            next += step;
            std::this_thread::sleep_until(next);
        }
        for (int fd : open) ::close(fd);
    });

    // The first poll comes once the application sits at its cap.
    std::this_thread::sleep_for(std::chrono::milliseconds(a.pollMs));
    int polls = 0, drops = 0;
    std::vector<double> underChurn;
    const auto end = Clock::now() + std::chrono::seconds(a.seconds);
    while (Clock::now() < end) {
        ++polls;
        double ms = timedRead(tool);
        if (ms < 0) {
            ++drops;
            if (!connectTool(tool, a.port)) std::fprintf(stderr, "reconnect failed\n");
        } else {
            underChurn.push_back(ms);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(a.pollMs));
    }
    stop = true;
    flood.join();
    std::this_thread::sleep_for(500ms);  // the last drops reach the log
    const long lines = logLines(a.root) - linesBefore;
    const double seconds = a.seconds + a.pollMs / 1000.0;

    const double ref = median(plain);
    std::printf("churn: %ld connections in %.0f s (%ld refused), each sending one byte\n",
                opened.load(), seconds, refused.load());
    std::printf("working client: %d polls, connection lost %d times\n", polls, drops);
    if (!underChurn.empty())
        std::printf("read under churn: median %.3f ms = %.1f x the plain read (%.3f ms)\n",
                    median(underChurn), median(underChurn) / ref, ref);
    std::printf("event log: %ld lines written during the churn (%.2f per connection)\n", lines,
                opened ? static_cast<double>(lines) / static_cast<double>(opened.load()) : 0.0);
    return 0;
}
