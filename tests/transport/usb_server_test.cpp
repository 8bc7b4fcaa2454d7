// The USB watcher on the simulated board: the stick's events reach this
// thread's event loop as codes through a queued connection, as start-up
// connects them to the panel; the watcher's thread sleeps between events.
#include "transport/usb_server.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "core/log_msg.h"
#include "hal/sim/usb_stick.h"
#include "tests/support/test_root.h"

namespace {

using namespace std::chrono_literals;

class UsbServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "usb_server_test";
        static char* argv[] = {name, nullptr};
        static QCoreApplication app(argc, argv);
    }
    // Codes as the GUI thread would get them; each one must arrive in this thread.
    void listen(UsbServer& server) {
        QObject::connect(
            &server, &UsbServer::sig_usb_update, &receiver,
            [this](int code) {
                EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
                codes.push_back(code);
            },
            Qt::QueuedConnection);
    }
    bool receive(size_t count, int ms = 3000) {
        QElapsedTimer t;
        t.start();
        while (codes.size() < count && t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        return codes.size() >= count;
    }
    std::vector<int> take(size_t count) {
        receive(count);
        // Nothing more than expected follows.
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 100) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::vector<int> got;
        got.swap(codes);
        return got;
    }

    TestRoot root;
    QObject receiver;
    std::vector<int> codes;
};

TEST_F(UsbServerTest, StickPluggedAndPulledReachesThePanelThread) {
    UsbServer server;
    listen(server);
    ASSERT_EQ(server.initialize(), 0);
    ASSERT_TRUE(root.board().plugStick());
    EXPECT_EQ(take(4), (std::vector<int>{100, 100, 102, 100}));
    ASSERT_TRUE(root.board().pullStick());
    EXPECT_EQ(take(3), (std::vector<int>{101, 101, 101}));

    // The storage driver's marker is looked for under the root: without it
    // a partition is only a device that came.
    unsigned sequence = 1;
    const std::vector<std::string> plug =
        hal::sim::UsbStick::eventTexts(hal::sim::UsbStick::Action::Plug, sequence);
    ASSERT_FALSE(QFile::exists(root.path("/proc/scsi/usb-storage")));
    root.board().pushHotplugEvent(plug.back());
    EXPECT_EQ(take(1), std::vector<int>{100});
    ASSERT_TRUE(QDir().mkpath(root.path("/proc/scsi/usb-storage")));
    root.board().pushHotplugEvent("junk without an at sign");
    root.board().pushHotplugEvent(plug.back());
    EXPECT_EQ(take(2), (std::vector<int>{102, 100}));
}

// A hot-plug source the board cannot give or that fails to open: start-up
// goes on without the watcher, and says why.
class NoHotplugBoard : public hal::sim::SimBoard {
public:
    using SimBoard::SimBoard;
    std::unique_ptr<hal::HotplugSource> openHotplug() override {
        struct Refused : hal::HotplugSource {
            bool open() override {
                errno = EACCES;
                return false;
            }
            int fd() const override { return -1; }
            bool readEvent(std::string&) override { return false; }
        };
        return std::make_unique<Refused>();
    }
};

TEST_F(UsbServerTest, UnopenableEventsAreLoggedAndStartUpGoesOn) {
    hal::setBoard(std::make_unique<NoHotplugBoard>(hal::sim::BoardConfig::builtIn(),
                                                   root.path("/sim2").toStdString()));
    UsbServer server;
    EXPECT_EQ(server.initialize(), 255);
    const QByteArray log = root.readFile(kEventLogPath);
    EXPECT_TRUE(log.contains("UsbServer bind error:" + QByteArray(std::strerror(EACCES))))
        << log.data();
}

// Clock ticks the thread named `name` of this process has used.
long threadTicks(const std::string& name) {
    QDir tasks("/proc/self/task");
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        std::ifstream comm(("/proc/self/task/" + tid + "/comm").toStdString());
        std::string n;
        if (!std::getline(comm, n) || n != name) continue;
        std::ifstream stat(("/proc/self/task/" + tid + "/stat").toStdString());
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // Fields after the command in parentheses; user and system time are 14 and 15.
        std::istringstream rest(text.substr(text.rfind(')') + 2));
        std::string field;
        long user = 0, system = 0;
        for (int i = 3; i <= 15 && rest >> field; ++i) {
            if (i == 14) user = std::stol(field);
            if (i == 15) system = std::stol(field);
        }
        return user + system;
    }
    return -1;
}

// A source whose descriptor is always ready but never yields an event (the
// far end of its pipe is gone).
class HungUpBoard : public hal::sim::SimBoard {
public:
    using SimBoard::SimBoard;
    std::unique_ptr<hal::HotplugSource> openHotplug() override {
        struct HungUp : hal::HotplugSource {
            HungUp() {
                if (::pipe(fds) == 0) ::close(fds[1]);
            }
            ~HungUp() override { ::close(fds[0]); }
            bool open() override { return true; }
            int fd() const override { return fds[0]; }
            bool readEvent(std::string&) override { return false; }
            int fds[2] = {-1, -1};
        };
        return std::make_unique<HungUp>();
    }
};

// Between events the thread sleeps, also on a source in error; 400 ms of
// spinning would be some 40 ticks.
TEST_F(UsbServerTest, ThreadSleepsBetweenEvents) {
    for (bool hungUp : {false, true}) {
        SCOPED_TRACE(hungUp ? "source in error" : "quiet source");
        if (hungUp)
            hal::setBoard(std::make_unique<HungUpBoard>(hal::sim::BoardConfig::builtIn(),
                                                        root.path("/sim3").toStdString()));
        UsbServer server;
        ASSERT_EQ(server.initialize(), 0);
        std::this_thread::sleep_for(50ms);
        const long before = threadTicks("usb-watch");
        ASSERT_GE(before, 0);
        std::this_thread::sleep_for(400ms);
        EXPECT_LE(threadTicks("usb-watch") - before, 2);
    }
}

}  // namespace
