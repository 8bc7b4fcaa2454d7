#include "core/log_msg.h"

#include <QFile>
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
    QString path = Paths::map(kEventLogPath);
    Paths::ensureParent(path);
    QFile f(path);
    if (!f.open(QIODevice::Append)) return;
    f.write(line);
    f.flush();
    qint64 size = f.size();
    f.close();
    if (size >= kEventLogLimit) QFile::remove(path);
}
