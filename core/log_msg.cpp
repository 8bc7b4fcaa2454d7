#include "core/log_msg.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <ctime>

#include "core/global.h"
#include "core/paths.h"

namespace {

struct LevelInfo {
    const char* tag;
    bool echo;
};

LevelInfo levelInfo(int level) {
    uint8_t d = g_debugSwitch;
    switch (level) {
        case 0:
            return {" [VADORERUZARADA] [CRITICAL] ", false};
        case 1:
            return {" [VADORERUZARADA] [ERROR   ] ", d != 0};
        case 2:
            return {" [VADORERUZARADA] [WARNING ] ", d > 2};
        case 3:
            return {" [VADORERUZARADA] [INFO    ] ", d > 2};
        case 4:
            return {" [VADORERUZARADA] [DEBUG   ] ", d > 3};
        default:
            return {"", false};
    }
}

}  // namespace

void writeLogMsg(int level, const QString& text) {
    LevelInfo info = levelInfo(level);
    QByteArray body = text.toUtf8() + '\n';
    if (info.echo) {
        std::fputs(body.constData(), stdout);
        std::fflush(stdout);
    }
    char stamp[64];
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    std::strftime(stamp, sizeof stamp, "[%Y-%m-%d %X]", &tm);
    QByteArray line = QByteArray(stamp) + info.tag + "# VEZIVOZ # " + body;
    if (line.size() > 511) {
        line.truncate(510);
        line.append('\n');
    }
    const QFileInfo path(Paths::map(kEventLogPath));
    // Appended to, so it cannot be replaced whole: a link in its place or a
    // folder leading out of the data folder loses the line rather than write
    // it elsewhere, and a FIFO in its place is not waited for.
    const int folder = Paths::openFolderInside(path.absolutePath(), true);
    if (folder < 0) return;
    const QByteArray name = QFile::encodeName(path.fileName());
    int fd = ::openat(folder, name.constData(),
                      O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    struct stat st;
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        fd = -1;
    }
    if (fd < 0) {
        ::close(folder);
        return;
    }
    ssize_t written = ::write(fd, line.constData(), static_cast<size_t>(line.size()));
    qint64 size = ::fstat(fd, &st) == 0 ? st.st_size : 0;
    ::close(fd);
    (void)written;  // a line that cannot be written is lost, as the log has nowhere to say so
    if (size >= kEventLogLimit) ::unlinkat(folder, name.constData(), 0);
    ::close(folder);
}
