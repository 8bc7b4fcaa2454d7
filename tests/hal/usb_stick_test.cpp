// The simulated board's USB stick: the folder <root>/mnt/usb1, plugged in and
// pulled through the board's pipe or its back doors.
#include "hal/sim/usb_stick.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>

#include "hal/sim/sim_board.h"

namespace {

using hal::sim::BoardConfig;
using hal::sim::SimBoard;

// The summary lines ("add@/devices/...") of the events that arrive within
// `waitMs` of each other, up to `count`.
std::vector<std::string> summaries(hal::HotplugSource& source, size_t count, int waitMs = 2000) {
    std::vector<std::string> lines;
    while (lines.size() < count) {
        pollfd ready{source.fd(), POLLIN, 0};
        if (::poll(&ready, 1, waitMs) != 1) break;
        std::string event;
        while (source.readEvent(event)) lines.push_back(event.substr(0, event.find('\0')));
    }
    return lines;
}

const std::string kUsb = "/devices/platform/soc/usb0/usb1/1-1";
const std::string kDisk = kUsb + "/1-1:1.0/host0/target0:0:0/0:0:0:0/block/sda";

struct Stick {
    Stick() {
        QDir().mkpath(root + "/mnt/usb1");
        source->open();
    }
    bool write(const QString& path, const QByteArray& data) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
    }
    static QByteArray read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
    }
    static QStringList entries(const QString& folder) {
        return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }
    void sendLines(const std::string& text) {
        const int fd = ::open((sim.toStdString() + "/usb").c_str(), O_WRONLY | O_NONBLOCK);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        ::close(fd);
    }
    bool marker() const { return QFileInfo::exists(root + "/proc/scsi/usb-storage"); }

    QTemporaryDir dir;
    QString root = dir.path() + "/root";
    QString sim = root + "/sim";
    QString stick = root + "/mnt/usb1";
    QString aside = sim + "/usb-stick";
    SimBoard board{BoardConfig::builtIn(), sim.toStdString(), root.toStdString()};
    std::unique_ptr<hal::HotplugSource> source = board.openHotplug();
};

// Plug, pull and plug again through the pipe: the files go aside and come
// back intact, the marker follows the stick, and each move raises the
// kernel's events in the kernel's order. A line that is no action is skipped.
TEST(UsbStick, PipePlugsAndPullsTheFolder) {
    Stick s;
    ASSERT_TRUE(s.write(s.stick + "/pkg/app.bin", QByteArray(70000, '\x5a')));
    ASSERT_TRUE(s.write(s.stick + "/.hidden", "h"));

    s.sendLines("wiggle\n  PLUG \n");
    EXPECT_EQ(summaries(*s.source, 3),
              (std::vector<std::string>{"add@" + kUsb, "add@" + kDisk, "add@" + kDisk + "/sda1"}));
    EXPECT_TRUE(s.marker());
    EXPECT_TRUE(s.board.stickPlugged());
    EXPECT_EQ(s.read(s.stick + "/pkg/app.bin"), QByteArray(70000, '\x5a'));

    s.sendLines("pull\n");
    EXPECT_EQ(summaries(*s.source, 3),
              (std::vector<std::string>{"remove@" + kDisk + "/sda1", "remove@" + kDisk,
                                        "remove@" + kUsb}));
    EXPECT_FALSE(s.marker());
    EXPECT_TRUE(QFileInfo(s.stick).isDir());  // the mount point stays, empty
    EXPECT_TRUE(s.entries(s.stick).isEmpty()) << s.entries(s.stick).join(' ').toStdString();
    EXPECT_EQ(s.read(s.aside + "/pkg/app.bin"), QByteArray(70000, '\x5a'));
    EXPECT_EQ(s.read(s.aside + "/.hidden"), "h");

    s.sendLines("plug\n");
    EXPECT_EQ(summaries(*s.source, 3).size(), 3u);
    EXPECT_EQ(s.read(s.stick + "/pkg/app.bin"), QByteArray(70000, '\x5a'));
    EXPECT_EQ(s.read(s.stick + "/.hidden"), "h");
    EXPECT_FALSE(QFileInfo::exists(s.aside));
    EXPECT_TRUE(summaries(*s.source, 1, 200).empty());  // "wiggle" raised nothing
}

// What has nothing to do, or would overwrite files, is refused with a reason
// and changes nothing.
TEST(UsbStick, RefusalsChangeNothing) {
    struct Case {
        const char* name;
        bool plugFirst;  // the stick is in before the case
        bool fillStick;  // files in <root>/mnt/usb1
        bool fillAside;  // files in the pulled stick's place
        bool plug;       // the case plugs (else pulls)
        const char* says;
    } cases[] = {
        {"plugged twice", true, false, false, true, "already plugged in"},
        {"pulled while out", false, false, false, false, "no stick is plugged in"},
        {"both the folder and the pulled stick hold files", false, true, true, true,
         "hold files; move or remove one"},
        {"the pulled stick's place is taken", true, true, true, false, "already holds files"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stick s;
        if (c.plugFirst) {
            ASSERT_TRUE(s.board.plugStick());
            summaries(*s.source, 3);
        }
        if (c.fillStick) {
            ASSERT_TRUE(s.write(s.stick + "/mine.txt", "mine"));
        }
        if (c.fillAside) {
            ASSERT_TRUE(s.write(s.aside + "/old.txt", "old"));
        }
        std::string why;
        EXPECT_FALSE(c.plug ? s.board.plugStick(&why) : s.board.pullStick(&why));
        EXPECT_NE(why.find(c.says), std::string::npos) << why;
        EXPECT_EQ(s.board.stickPlugged(), c.plugFirst);
        EXPECT_EQ(s.read(s.stick + "/mine.txt"), c.fillStick ? "mine" : "(none)");
        EXPECT_EQ(s.read(s.aside + "/old.txt"), c.fillAside ? "old" : "(none)");
        EXPECT_TRUE(summaries(*s.source, 1, 100).empty());
    }
}

// A board made without a root, or on the host's own root, has no stick: it
// never moves the host's "/mnt" or looks at its "/proc".
TEST(UsbStick, NoStickWithoutARootOfItsOwn) {
    for (const char* root : {"", "/", "//"}) {
        SCOPED_TRACE(root);
        QTemporaryDir dir;
        SimBoard board(BoardConfig::builtIn(), dir.path().toStdString(), root);
        std::string why;
        EXPECT_FALSE(board.plugStick(&why));
        EXPECT_NE(why.find("no stick"), std::string::npos) << why;
        EXPECT_FALSE(board.pullStick());
        EXPECT_FALSE(board.stickPlugged());
        EXPECT_FALSE(QFileInfo::exists(dir.path() + "/usb"));
    }
}

}  // namespace
