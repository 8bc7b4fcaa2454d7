// Saves what an X display shows (its whole root window) as a PNG file, read
// back from the X server itself: the X panel test's eye. Run on Qt's xcb
// platform with DISPLAY set: x_screen_grab OUT.png
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList args = QGuiApplication::arguments();
    if (args.size() != 2) {
        std::fputs("usage: x_screen_grab OUT.png\n", stderr);
        return 2;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    const QPixmap shot = screen ? screen->grabWindow(0) : QPixmap();
    return !shot.isNull() && shot.save(args[1], "PNG") ? 0 : 1;
}
