#pragma once
// A picture of what the LED screen shows, decoded from the simulated chips'
// registers alone: every output channel's piece of a window, placed on the
// canvas, cut and scaled from its input, layered, frozen, test-patterned and
// colour-corrected as the scaler's registers say, then blanked or dimmed as
// the sending card's say. The inputs are synthetic pictures of the sources
// plugged into the board.
#include <QImage>
#include <array>
#include <cstdint>
#include <string>

#include "hal/sim/c331_model.h"

namespace hal::sim {

class SimBoard;
class SimInputs;
class FpgaModel;

// What arrives on one scaler input port.
struct CanvasInput {
    bool signal = false;
    int width = 0;
    int height = 0;
    int refresh = 0;
    bool interlaced = false;
    std::string label;  // the connector's name, drawn on the picture
};
constexpr int kScalerPorts = 6;
using CanvasInputs = std::array<CanvasInput, kScalerPorts>;

// The board's wiring: which receiver (and so which plugged source) feeds
// each scaler port, with the connector names.
CanvasInputs canvasInputs(const SimInputs& inputs);

// The base colour of a scaler port's picture, and the picture itself at a
// given frame number: the port colour, a white square in the top-left corner
// (a flip or cut shows), colour bars along the bottom quarter (the last one
// dark grey, so it stands out from a black background), the frame
// number as a strip of 16 dark/white blocks (most significant first) along
// the top right, and, when a GUI application runs, the connector name, the
// timing and the frame number as text.
QRgb inputColour(int scalerPort);
QImage inputPicture(int scalerPort, const CanvasInput& input, int64_t frame);
constexpr QRgb kBarColours[8] = {0xFFFFFFFF, 0xFFFFFF00, 0xFF00FFFF, 0xFF00FF00,
                                 0xFFFF00FF, 0xFFFF0000, 0xFF0000FF, 0xFF404040};

// The scaler's generator programs 0..19 (c331reg::pattern) at (x, y) of a
// window of the given size; the lines of the line programs are two pixels
// wide, one every 32 pixels.
QRgb testPatternPixel(int index, int x, int y, int width, int height);

// The canvas (size from the canvas registers) as the scaler puts it out.
QImage renderCanvas(const C331Model::Snapshot& chip, const CanvasInputs& inputs);

// What the sending card (FPGA A) does to that picture on its way to the LED
// screen: nothing shows while its video link carries no picture (in reset,
// not trained) or its screen black bit is set; otherwise every
// colour is scaled by its brightness register (255 is the picture as it is).
struct ScreenOutput {
    bool black = false;
    int brightness = 255;
};
ScreenOutput screenOutput(FpgaModel& fpga);
void applyScreenOutput(QImage& picture, const ScreenOutput& output);

// The LED screen of the board: the scaler's canvas through the sending card.
QImage renderCanvas(SimBoard& board);

// Renders the board's canvas and replaces `path` atomically with it as PNG.
bool writeCanvasPng(SimBoard& board, const std::string& path, std::string* error = nullptr);

}  // namespace hal::sim
