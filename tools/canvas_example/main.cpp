// Writes a picture of a two-window layout as the LED screen would show it:
// the scaler manager programs the simulated scaler, and the picture is
// rendered from the chip's registers alone.
//
//   kel_canvas_example OUT.png
#include <QGuiApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

#include "core/paths.h"
#include "hal/board.h"
#include "hal/sim/canvas_renderer.h"
#include "hal/sim/sim_board.h"
#include "hal/sim/video_chips.h"
#include "video/c331_manage.h"
#include "video/input_ports.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kel_canvas_example OUT.png\n");
        return 2;
    }
    // Text on the input pictures needs the font database of a GUI application.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir root;
    if (!root.isValid()) return 1;
    Paths::setRoot(root.path());
    auto owned = std::make_unique<hal::sim::SimBoard>(hal::sim::BoardConfig::builtIn(),
                                                      (root.path() + "/sim").toStdString());
    hal::sim::SimBoard& board = *owned;
    hal::setBoard(std::move(owned));

    // "DVI" carries 1080p60, "EXT" 720p50.
    board.video().setInputs(
        {{0, "", true, 1920, 1080, 60, false}, {1, "", true, 1280, 720, 50, false}});
    c331_manage* m = c331_manage::pInstance();
    m->resetState();
    m->write_initial_setting(m->c331_fd, 1);
    auto signal = [&](int source, int32_t w, int32_t h) {
        int port = kelApi_inputCvtC331(source);
        m->P.PI_ACT[port] = {0, w, 0, h};
        m->P.PI_MEAS_HW[port] = w;
        m->P.PI_MEAS_VW[port] = h;
    };
    signal(0, 1920, 1080);
    signal(1, 1280, 720);

    // A 3840 × 1080 canvas over two output channels: "DVI" on the left
    // channel, "EXT" shrunk into a window across the channel seam, on top.
    m->kelApi_PnlInit2(3840, 1080, 3840, 1080, 0);
    const ST_RECT windows[2] = {{0, 0, 1920, 1080}, {1400, 240, 1600, 720}};
    m->L.winCount = 2;
    for (int i = 0; i < 2; ++i) {
        ST_WIN_INFO& w = m->L.win[i];
        w = ST_WIN_INFO{};
        w.x = static_cast<uint16_t>(windows[i].x);
        w.y = static_cast<uint16_t>(windows[i].y);
        w.w = static_cast<uint16_t>(windows[i].w);
        w.h = static_cast<uint16_t>(windows[i].h);
        w.source = static_cast<uint8_t>(i);
        w.priority = static_cast<uint8_t>(1 - i);
        w.winEn = 1;
    }
    m->kelApi_MultiWinChAlloc(1);
    m->kelApi_MultiWinChInit();
    m->set_output(m->c331_fd);

    std::string error;
    if (!hal::sim::writeCanvasPng(board, argv[1], &error)) {
        std::fprintf(stderr, "kel_canvas_example: %s\n", error.c_str());
        return 1;
    }
    std::printf("canvas written to %s\n", argv[1]);
    return 0;
}
