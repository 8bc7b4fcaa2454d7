#pragma once
// The real application on the simulated board under a temporary root, for
// end-to-end tests: started, reached over TCP and by the kelctl tool, stopped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "tests/transport/net_helpers.h"
#include "tools/kelctl/client.h"

extern char** environ;

namespace e2e {

using namespace std::chrono_literals;

// One application process on the simulated board under its own temporary
// root. A test may run several side by side (boxes on one PC).
class AppProcess {
public:
    AppProcess() = default;
    AppProcess(const AppProcess&) = delete;
    AppProcess& operator=(const AppProcess&) = delete;
    ~AppProcess() { stop(); }

    // Launches, trying other ports when a port found free was taken meanwhile.
    bool start() {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (launch()) return true;
            stop();
        }
        return false;
    }

    // Starts the application on fresh ports; true once its control port answers.
    // UDP answers stay on loopback.
    bool launch() {
        port = nettest::freePort();
        if (!sharedUdpPort) {
            do udpPort = nettest::freePort();
            while (udpPort == port);
        } else {
            udpPort = sharedUdpPort;
        }
        QDir().mkpath(dir.path() + "/data/configs");
        QFile ini(dir.path() + "/data/configs/tcpip.ini");
        if (!ini.open(QIODevice::WriteOnly)) return false;
        ini.write(QByteArray("[config]\nTcpPort=") + QByteArray::number(port) +
                  "\nUdpPort=" + QByteArray::number(udpPort) + "\nUdpBroadcast=127.255.255.255\n");
        ini.close();

        std::string root = dir.path().toStdString();
        std::string log = root + "/app.log";
        std::vector<std::string> args = {KEL_APP_PATH, "--board",     "sim",       "--root", root,
                                         "--listen",   listenAddress, "-platform", platform};
        // A cross build's application runs under the emulator, as its tests do.
        const std::string emulator = KEL_APP_EMULATOR, emulatorRoot = KEL_APP_EMULATOR_ROOT;
        if (!emulatorRoot.empty()) args.insert(args.begin(), {"-L", emulatorRoot});
        if (!emulator.empty()) args.insert(args.begin(), emulator);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (display.empty() || std::strncmp(*e, "DISPLAY=", 8) != 0) env.emplace_back(*e);
        if (!display.empty()) env.push_back("DISPLAY=" + display);
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_adddup2(&files, 1, 2);
        reaped = false;
        logChecked = false;
        int spawned = posix_spawn(&pid, args[0].c_str(), &files, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&files);
        if (spawned != 0) return false;

        auto deadline = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < deadline && !exited()) {
            if (client.connect(listenAddress, port, 1000) == kelctl::Status::Ok) {
                client.setTimeout(5000);
                return true;
            }
            if (appLog().find("bind error") != std::string::npos) return false;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    void stop() {
        client.close();
        if (pid <= 0) return;
        if (!exited()) {
            ::kill(pid, SIGTERM);
            for (int i = 0; i < 100 && !exited(); ++i) std::this_thread::sleep_for(50ms);
        }
        if (!exited()) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            reaped = true;
        }
        expectNoSanitizerReport();
    }

    // In a sanitizer build the application reports races, memory faults and
    // undefined behaviour on its error output (the log): any report fails the
    // test that ran it, before a restart starts a new log.
    void expectNoSanitizerReport() {
        if (logChecked) return;
        logChecked = true;
        std::string log = appLog();
        for (const char* mark : {"WARNING: ThreadSanitizer", "ERROR: AddressSanitizer",
                                 "ERROR: LeakSanitizer", "runtime error:"}) {
            if (log.find(mark) != std::string::npos) {
                ADD_FAILURE() << "the application reported \"" << mark << "\":\n" << log;
                return;
            }
        }
    }

    // Starts again on the simulated board `json` describes.
    void relaunchOnBoard(const char* json) {
        stop();
        QDir().mkpath(dir.path() + "/sim");
        QFile board(dir.path() + "/sim/board.json");
        ASSERT_TRUE(board.open(QIODevice::WriteOnly));
        board.write(json);
        board.close();
        ASSERT_TRUE(launch()) << appLog();
    }
    // Starts again on a board with a 1080p60 source on input 1.
    void relaunchWithASourceOnPort1() {
        relaunchOnBoard(R"({"inputs": [{"port": 1, "signal": true, "width": 1920, "height": 1080,
                                        "refresh": 60}]})");
    }

    bool exited() {
        if (reaped) return true;
        int status = 0;
        reaped = ::waitpid(pid, &status, WNOHANG) == pid;
        return reaped;
    }

    std::string appLog() {
        QFile f(dir.path() + "/app.log");
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
    }

    // Runs the kelctl tool; returns its exit code, its output in `out`.
    int kelctl(const std::string& args, std::string& out) {
        std::string command = std::string(KELCTL_PATH) + " " + args + " 2>&1";
        FILE* p = ::popen(command.c_str(), "r");
        if (!p) return -1;
        char buffer[512];
        out.clear();
        while (size_t n = std::fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
        int status = ::pclose(p);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Set before start(): the loopback address the application listens on,
    // and a UDP port shared with other boxes (0: a free one of its own).
    std::string listenAddress = "127.0.0.1";
    uint16_t sharedUdpPort = 0;
    // Set before start(): the Qt platform the panel is drawn on, and for
    // "xcb" the X display.
    std::string platform = "offscreen";
    std::string display;

    QTemporaryDir dir;
    uint16_t port = 0;     // TCP control port
    uint16_t udpPort = 0;  // UDP control port
    pid_t pid = -1;
    bool reaped = false;
    bool logChecked = true;
    kelctl::Client client;
};

// A test with one application started before it and stopped after it.
class RunningApp : public ::testing::Test, public AppProcess {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        if (!start()) FAIL() << "the application did not come up\n" << appLog();
    }
    void TearDown() override { stop(); }
};

// The content of a file of the simulated board, or nothing.
inline QByteArray boardFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Polls `done` for up to `seconds` (10 s).
inline bool waitFor(const std::function<bool()>& done, int seconds = 10) {
    for (int i = 0; i < seconds * 40; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(25ms);
    }
    return false;
}

// The panel on screen, as the PC tool's screenshot shows it.
inline QImage panelShot(kelctl::Client& client) {
    std::vector<uint8_t> header, file;
    if (client.readRam(0x800000, 16, header) != kelctl::Status::Ok || header.size() < 16) return {};
    const uint32_t length =
        header[12] | header[13] << 8 | header[14] << 16 | static_cast<uint32_t>(header[15]) << 24;
    if (length == 0 || client.readRam(0x800080, length + 2, file) != kelctl::Status::Ok) return {};
    return QImage::fromData(file.data() + 2, static_cast<int>(length), "PNG");
}

// The panel once it is drawn: the control port answers before the panel
// exists, and a slow (sanitizer) build takes a while to build it.
inline QImage panelOnceUp(kelctl::Client& client) {
    QImage shot;
    waitFor([&] {
        shot = panelShot(client);
        return shot.size() == QSize(320, 240);
    });
    return shot;
}

// The panel once two screenshots a moment apart agree: what a key acts on.
inline QImage panelSettled(kelctl::Client& client) {
    QImage shot;
    waitFor([&] {
        const QImage before = panelShot(client);
        std::this_thread::sleep_for(150ms);
        shot = panelShot(client);
        return !shot.isNull() && shot == before;
    });
    return shot;
}

}  // namespace e2e
