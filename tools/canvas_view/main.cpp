// A live view of the simulated LED screen beside the panel: the canvas
// picture of the board whose folder is given, fetched again whenever the
// board's scaler is programmed, and twice a second for what the sending card
// does (screen black, brightness).
//   canvas_view SIM_DIR [X Y]   (X Y: where the window goes on the screen)
#include <QApplication>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLabel>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "tools/kelctl/canvas_request.h"

namespace {
constexpr int kViewWidth = 480;
constexpr int kSettleMs = 150;  // a burst of changes gives one fetch
// Files the board rewrites when the LED picture can change.
const char* const kWatched[] = {"c331_regs.bin"};
constexpr int kRefreshMs = 500;
}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if ((argc != 2 && argc != 4) || !QFileInfo(argv[1]).isDir()) {
        std::fprintf(
            stderr, "usage: canvas_view SIM_DIR [X Y]   (SIM_DIR: the simulated board's folder)\n");
        return 2;
    }
    const QString sim = argv[1];
    QTemporaryDir tmp;
    const QString picture = tmp.path() + "/canvas.png";

    QLabel view;
    view.setWindowTitle("LED screen");
    view.setAlignment(Qt::AlignCenter);
    view.setStyleSheet("background:#000; color:#aaa;");
    view.resize(kViewWidth, kViewWidth * 9 / 16);
    view.setText("waiting for the board...");
    if (argc == 4) view.move(QString(argv[2]).toInt(), QString(argv[3]).toInt());
    view.show();

    QTimer settle;
    settle.setSingleShot(true);
    settle.setInterval(kSettleMs);
    QObject::connect(&settle, &QTimer::timeout, [&] {
        std::string error;
        if (kelctl::requestCanvas(sim.toStdString(), picture.toStdString(), 2000, error) !=
            kelctl::Status::Ok) {
            view.setText(QString::fromStdString(error));
            return;
        }
        QPixmap p(picture);
        if (p.isNull()) return;
        view.setPixmap(p.scaled(view.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        view.setToolTip(QString("%1 x %2").arg(p.width()).arg(p.height()));
    });

    // Files come and go (written by renaming): watch the folder and the files.
    QFileSystemWatcher watcher;
    auto rewatch = [&] {
        for (const char* name : kWatched) {
            QString path = sim + "/" + name;
            if (QFileInfo::exists(path) && !watcher.files().contains(path)) watcher.addPath(path);
        }
    };
    watcher.addPath(sim);
    QObject::connect(&watcher, &QFileSystemWatcher::directoryChanged, [&] {
        int before = watcher.files().size();
        rewatch();
        if (watcher.files().size() != before) settle.start();
    });
    QObject::connect(&watcher, &QFileSystemWatcher::fileChanged, [&] {
        rewatch();
        settle.start();
    });
    QTimer refresh;
    QObject::connect(&refresh, &QTimer::timeout, [&] {
        if (!settle.isActive()) settle.start();
    });
    refresh.start(kRefreshMs);
    rewatch();
    settle.start();
    return app.exec();
}
