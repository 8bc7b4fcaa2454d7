// The panel on a real X server with no window manager, as scripts/run-sim.sh
// shows it to a VNC viewer: what the X server itself shows in the panel's
// place (read back from it) is the page the application shows, at start and
// with the number pad over a page opened after the pad's first use.
#include <poll.h>

#include <QDir>
#include <QImage>
#include <cstdlib>

#include "tests/e2e/running_app.h"

namespace e2e {
namespace {

// Where a program is on PATH, or "".
std::string onPath(const char* program) {
    const char* path = std::getenv("PATH");
    for (const QString& dir : QString(path ? path : "/usr/bin:/bin").split(':')) {
        const QString candidate = dir + "/" + program;
        if (::access(QFile::encodeName(candidate).constData(), X_OK) == 0)
            return candidate.toStdString();
    }
    return {};
}

// A virtual X display of its own, with no window manager: Xvfb picks a free
// display number and says which.
class VirtualDisplay {
public:
    ~VirtualDisplay() { stop(); }

    bool start(const std::string& xvfb) {
        int fds[2];
        if (::pipe(fds) != 0) return false;
        std::vector<std::string> args = {xvfb,        "-displayfd", std::to_string(fds[1]),
                                         "-screen",   "0",          "640x480x24",
                                         "-nolisten", "tcp"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addclose(&files, fds[0]);
        posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
        const int spawned = posix_spawn(&pid_, xvfb.c_str(), &files, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&files);
        ::close(fds[1]);
        if (spawned != 0) {
            pid_ = -1;
            ::close(fds[0]);
            return false;
        }
        // The display number, one line, once the server is ready.
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        while (number.find('\n') == std::string::npos && ::poll(&p, 1, 10000) > 0) {
            char c[16];
            const ssize_t n = ::read(fds[0], c, sizeof c);
            if (n <= 0) break;
            number.append(c, static_cast<size_t>(n));
        }
        ::close(fds[0]);
        if (number.find('\n') == std::string::npos) return false;
        name_ = ":" + number.substr(0, number.find('\n'));
        return true;
    }
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    const std::string& name() const { return name_; }

private:
    pid_t pid_ = -1;
    std::string name_;
};

class XPanel : public ::testing::Test, public AppProcess {
protected:
    void SetUp() override {
        const std::string xvfb = onPath("Xvfb");
        if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh installs it)";
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(x.start(xvfb)) << "Xvfb did not start";
        platform = "xcb";
        display = x.name();
        if (!start()) FAIL() << "the application did not come up\n" << appLog();
    }
    void TearDown() override {
        stop();
        x.stop();
    }

    void keys(const std::string& names) {
        std::string said;
        ASSERT_EQ(kelctl("key --sim " + dir.path().toStdString() + "/sim " + names, said), 0)
            << said;
    }
    // The panel's place on the X screen (the main window sits in the top
    // left corner), as the X server shows it.
    QImage onScreen() {
        const QString out = dir.path() + "/screen.png";
        QFile::remove(out);
        const std::string command = "DISPLAY=" + x.name() + " " + KEL_X_GRAB_PATH + " " +
                                    out.toStdString() + " -platform xcb";
        QImage screen;
        if (std::system(command.c_str()) != 0 || !screen.load(out)) return {};
        return screen.copy(0, 0, 320, 240).convertToFormat(QImage::Format_RGB32);
    }
    // The share of pixels that differ between two pictures of the panel.
    static double differing(const QImage& a, const QImage& b) {
        if (a.size() != b.size() || a.isNull()) return 1.0;
        int n = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                n += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                         std::abs(qBlue(p) - qBlue(q)) >
                     24;
            }
        return static_cast<double>(n) / (a.width() * a.height());
    }
    // What the X server shows is the panel the application draws (its own
    // picture puts the window shown last on top, as the box's framebuffer does).
    void expectOnTop(const char* what) {
        QImage drawn, shown;
        const bool same = waitFor([&] {
            drawn = panelSettled(client).convertToFormat(QImage::Format_RGB32);
            shown = onScreen();
            return differing(drawn, shown) < 0.02;
        });
        if (!same) {
            drawn.save(dir.path() + "/drawn.png");
            shown.save(dir.path() + "/shown.png");
            dir.setAutoRemove(false);
        }
        EXPECT_TRUE(same) << what << ": " << 100 * differing(drawn, shown)
                          << "% of the panel differ (pictures kept in " << dir.path().toStdString()
                          << ")";
    }

    VirtualDisplay x;
};

TEST_F(XPanel, ThePageShownIsOnTopOfTheScreen) {
    ASSERT_EQ(panelOnceUp(client).size(), QSize(320, 240)) << appLog();
    expectOnTop("the home screen");
    // Main window -> settings -> output menu -> LED page, its pad on the width.
    for (const char* step : {"ok", "right right right ok", "ok", "ok"}) {
        keys(step);
        panelSettled(client);
    }
    keys("ok");
    expectOnTop("the number pad");
    // The pad closed, the LED page left and opened anew: a page made after
    // the pad's first use, the pad over it again.
    for (const char* step : {"back", "back", "ok"}) {
        keys(step);
        panelSettled(client);
    }
    expectOnTop("the LED page opened again");
    keys("ok");
    expectOnTop("the number pad over it");
}

}  // namespace
}  // namespace e2e
