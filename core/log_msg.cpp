#include "core/log_msg.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <vector>

#include "core/global.h"
#include "core/log_repeats.h"
#include "core/paths.h"

namespace {

constexpr int kMaxLine = 511;  // with its line feed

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

// The log's own state: which lines repeat, and the file they go to. Lines
// come from every thread; one at a time keeps the counts and the renaming
// of a full file consistent.
std::mutex logMutex;
LogRepeats repeats;
QString repeatsFile;  // the file the counts belong to

QByteArray stamp() {
    char text[64];
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    std::strftime(text, sizeof text, "[%Y-%m-%d %X]", &tm);
    return text;
}

QByteArray countOf(const LogRepeats::Line& said) {
    return said.repeats ? " (repeated " + QByteArray::number(said.repeats) + " times)" : "";
}

QByteArray lineFor(const LogRepeats::Line& said, const QByteArray& time) {
    QByteArray line = time + levelInfo(said.level).tag + "# VEZIVOZ # ";
    // A count stays readable however long its line: the text is cut, not the count.
    const QByteArray count = countOf(said);
    const int room = kMaxLine - 1 - line.size() - count.size();
    line += said.text.left(room > 0 ? room : 0) + count;
    return line.left(kMaxLine - 1) + '\n';
}

// Appended to, so it cannot be replaced whole: a link in its place or a
// folder leading out of the data folder loses the lines rather than write
// them elsewhere, and a FIFO in its place is not waited for. Returns the
// size of the file after the write, -1 when nothing was written.
qint64 append(const QString& path, const QByteArray& lines) {
    const QFileInfo info(path);
    const int folder = Paths::openFolderInside(info.absolutePath(), true);
    if (folder < 0) return -1;
    const QByteArray name = QFile::encodeName(info.fileName());
    int fd = ::openat(folder, name.constData(),
                      O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    struct stat st;
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        fd = -1;
    }
    if (fd < 0) {
        ::close(folder);
        return -1;
    }
    ssize_t written = ::write(fd, lines.constData(), static_cast<size_t>(lines.size()));
    qint64 size = ::fstat(fd, &st) == 0 ? st.st_size : 0;
    ::close(fd);
    ::close(folder);
    (void)written;  // lines that cannot be written are lost: the log has nowhere to say so
    return size;
}

// A full log becomes the previous one, replacing the one before, in one
// rename within the log's folder: the history of the last 10 MiB stays
// readable while a new file begins. Where it cannot be renamed the full file
// is removed, as the log must not grow without bound.
void rotate(const QString& path) {
    const QFileInfo info(path);
    const int folder = Paths::openFolderInside(info.absolutePath(), true);
    if (folder < 0) return;
    const QByteArray name = QFile::encodeName(info.fileName());
    const QByteArray previous = QFile::encodeName(QFileInfo(kEventLogPreviousPath).fileName());
    if (::renameat(folder, name.constData(), folder, previous.constData()) != 0)
        ::unlinkat(folder, name.constData(), 0);
    ::close(folder);
}

}  // namespace

void writeLogMsg(int level, const QString& text) {
    const QByteArray body = text.toUtf8();
    const QString path = Paths::map(kEventLogPath);
    std::lock_guard<std::mutex> lock(logMutex);
    // The debug console shows every line as it comes; only the file, which
    // must keep its history, counts repeats.
    if (levelInfo(level).echo) {
        std::fputs((body + '\n').constData(), stdout);
        std::fflush(stdout);
    }
    if (path != repeatsFile) {
        repeats.clear();
        repeatsFile = path;
    }
    std::vector<LogRepeats::Line> said;
    repeats.say(level, body, G_timeTicks.load(), said);
    if (said.empty()) return;

    const QByteArray time = stamp();
    QByteArray lines;
    for (const LogRepeats::Line& s : said) lines += lineFor(s, time);
    if (append(path, lines) >= kEventLogLimit) rotate(path);
}
