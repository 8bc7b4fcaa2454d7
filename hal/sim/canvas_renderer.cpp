/*
 * Builds a picture of the LED screen from register snapshots alone. renderCanvas turns each
 * enabled output channel into a Piece, sorts the pieces by layer and fills their canvas pixels.
 * Each pixel is mapped back through the output window to a source point in the scaled input
 * window, and the input-channel feed covering that point is sampled from a synthetic port picture
 * cached per (port, frame). Test patterns and background colours take the input's place where
 * selected, and PictureControls then colour-corrects every pixel. The board overload first polls
 * the scaler until held writes and output freeze clear, then blanks or dims the result through
 * FPGA 0's screen registers.
 */
#include "hal/sim/canvas_renderer.h"

#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QSaveFile>
#include <algorithm>
#include <chrono>
#include <map>
#include <thread>
#include <vector>

#include "hal/chips/c331_regs.h"
#include "hal/chips/fpga_screen_regs.h"
#include "hal/sim/fpga_model.h"
#include "hal/sim/sim_board.h"
#include "hal/sim/video_chips.h"

namespace hal::sim {
namespace r = c331reg;

namespace {

// These bound any canvas or input picture to 16384 pixels a side and 64 Mi pixels in all, however
// large the size registers read.
constexpr int kMaxSide = 16384;
constexpr int64_t kMaxPixels = int64_t{64} << 20;
constexpr QRgb kBlack = 0xFF000000;
// The settle loop polls every 5 ms for at most 500 ms, so it takes at most 100 snapshots after the
// first.
constexpr int kSettleWaitMs = 500;
constexpr int kSettlePollMs = 5;

// Receiver slot (the board's input number) behind each scaler port; -1 none.
constexpr int kSlotOfPort[kScalerPorts] = {2, 1, 0, -1, -1, 3};
// Indexed by the slot from kSlotOfPort: port 0 is slot 2, labelled "HDMI1(1.4)".
const char* const kSlotLabel[4] = {"DVI", "EXT", "HDMI1(1.4)", "HDMI2(1.4)"};

// Saturates rather than wraps, so colour arithmetic that overshoots gives 0 or 255.
int clampByte(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, 0, 255)); }

// Keeps the low `bits` bits, then flips and subtracts the sign bit. With bits 12, 0xFFF gives
// 0x7FF - 0x800 = -1 and 0x400 stays 1024.
int32_t signExtend(uint32_t v, int bits) {
    uint32_t m = 1u << (bits - 1);
    v &= (1u << bits) - 1;
    return static_cast<int32_t>((v ^ m) - m);
}

// RGB 5-6-5 background colour of an input channel.
QRgb rgb565(uint32_t v) {
    // Each field is stretched to 0..255 by its own maximum: 0xF800 is red 31 → 255 with green and
    // blue 0.
    int red = (v >> 11) & 0x1F, green = (v >> 5) & 0x3F, blue = v & 0x1F;
    return qRgb(red * 255 / 31, green * 255 / 63, blue * 255 / 31);
}

// Scaler port of an input channel's source code.
int portOfSourceCode(uint32_t code) {
    // Codes 0..7 give port code/2 for even codes only (6 → 3), and 8..15 give code/4 + 2 (9 → 4,
    // 13 → 5). Every other code gives no port.
    if (code < 8) return (code & 1) ? -1 : static_cast<int>(code / 2);
    if (code < 16) return static_cast<int>(code / 4 + 2);
    return -1;
}

// Colour correction of one output channel: contrast, brightness, matrix.
struct PictureControls {
    bool contrast = false;
    int gain[3] = {511, 511, 511};  // 511 = 1.0
    int offset[3] = {0, 0, 0};
    bool matrix = false;
    int32_t m[9] = {};
    bool identity = true;

    // Reads the channel's own bank at offset o. Gains are read only while contrast is on, so
    // otherwise they keep 511. An offset register of 512 becomes +64 and 0xC00 (-1024) becomes
    // -128.
    PictureControls(const C331Model::Snapshot& chip, int och) {
        const int o = r::kChannelStride * och;
        contrast = chip.value(r::kContrastEnable, o) & 1;
        const uint32_t c[3] = {r::kContrastR, r::kContrastG, r::kContrastB};
        const uint32_t b[3] = {r::kBrightnessR, r::kBrightnessG, r::kBrightnessB};
        for (int k = 0; k < 3; ++k) {
            if (contrast) gain[k] = static_cast<int>(chip.value(c[k], o) & 0x3FF);
            // ±1024 of the 12-bit offset is half the range of a colour.
            offset[k] = signExtend(chip.value(b[k], o), 12) * 128 / 1024;
        }
        // The matrix enable comes from a single register outside the channel banks, so every
        // channel shares it. It only counts when this channel's bank holds at least one non-zero
        // coefficient.
        matrix = chip.value(r::code(0, r::kMatrixEnableFirst, 1)) & r::kMatrixEnableBit;
        bool any = false;
        for (int k = 0; k < 9; ++k) {
            m[k] = signExtend(chip.value(r::matrixCoef(k), o), 16);
            any = any || m[k];
        }
        matrix = matrix && any;
        // When set, apply returns pixels untouched. Contrast being enabled clears it even if every
        // gain is 511.
        identity = !contrast && !matrix && !offset[0] && !offset[1] && !offset[2];
    }

    // Applies the matrix, then contrast about mid-grey 128, then the offset, clamping only at the
    // end. With gain 1022, a value of 200 becomes 72*2 + 128 = 272, then 255.
    QRgb apply(QRgb in) const {
        if (identity) return in;
        int64_t v[3] = {qRed(in), qGreen(in), qBlue(in)};
        if (matrix) {
            int64_t t[3];
            // Each row is a coefficient row dotted with the input and divided by 8192, so 8192 on
            // the diagonal passes colours through. 64-bit values keep the products in range.
            for (int row = 0; row < 3; ++row)
                t[row] = (m[3 * row] * v[0] + m[3 * row + 1] * v[1] + m[3 * row + 2] * v[2]) / 8192;
            std::copy(t, t + 3, v);
        }
        for (int k = 0; k < 3; ++k) {
            if (contrast) v[k] = (v[k] - 128) * gain[k] / 511 + 128;
            v[k] += offset[k];
        }
        return qRgb(clampByte(v[0]), clampByte(v[1]), clampByte(v[2]));
    }
};

// One output channel's piece of a window, decoded from its bank.
struct Piece {
    int och = 0;
    int window = 0;
    int layer = 0;
    // 0xFF lies outside the channel range and is treated as no input channel.
    int ich = 0xFF;
    int64_t x = 0, y = 0, w = 0, h = 0;  // on the canvas
    int64_t wx = 0, wy = 0;              // its corner inside the window
    int64_t owinW = 0, owinH = 0;
    // The IWIN rectangle of the input picture that is scaled onto the whole OWIN.
    int64_t iwinX = 0, iwinY = 0, iwinW = 0, iwinH = 0;
    bool background = false;
    bool pattern = false;
    int patternIndex = 0;
};

// Fails for a disabled channel, a window or area at or beyond its none value, or an empty piece or
// window. Fields already written stay in `p` on failure.
bool decodePiece(const C331Model::Snapshot& chip, int och, int64_t canvasX, int64_t canvasY,
                 Piece& p) {
    const int o = r::kChannelStride * och;
    if (!(chip.value(r::ochEnable(och)) & 1)) return false;
    p.och = och;
    p.window = static_cast<int>(chip.value(r::kOchWindow, o));
    if (p.window >= r::kNoWindow || chip.value(r::kOchArea, o) >= r::kNoArea) return false;
    p.layer = static_cast<int>(chip.value(r::kOchLayer, o));
    p.ich = static_cast<int>(chip.value(r::kOchIch, o));
    // The active size is read outside the channel banks; piece column and row count in units of
    // it.
    const int64_t unitW = chip.value(r::kActHw), unitH = chip.value(r::kActVw);
    const int64_t hst = chip.value(r::kOactHst, o), vst = chip.value(r::kOactVst, o);
    p.w = chip.value(r::kOactHw, o);
    p.h = chip.value(r::kOactVw, o);
    // Canvas position is the channel position plus its active start, less the canvas offset:
    // position 1920, start 0 and offset 0 give x = 1920.
    p.x = int64_t{chip.value(r::kOchPosX, o)} + hst - canvasX;
    p.y = int64_t{chip.value(r::kOchPosY, o)} + vst - canvasY;
    // The piece's column and row inside the window's span: the window starts
    // OWIN's offset into the span's first channel.
    p.wx = int64_t{chip.value(r::kOchPieceCol, o)} * unitW + hst - chip.value(r::kOwinHst, o);
    p.wy = int64_t{chip.value(r::kOchPieceRow, o)} * unitH + vst - chip.value(r::kOwinVst, o);
    p.owinW = chip.value(r::kOwinHw, o);
    p.owinH = chip.value(r::kOwinVw, o);
    p.iwinX = chip.value(r::kOchIwinHst, o);
    p.iwinY = chip.value(r::kOchIwinVst, o);
    p.iwinW = chip.value(r::kOchIwinHw, o);
    p.iwinH = chip.value(r::kOchIwinVw, o);
    p.background = chip.value(r::kOchBkgEnable, o) & 1;
    p.pattern = chip.value(r::kPatternEnable, o) & 1;
    // The modulo keeps the index within the generator's programs 0..19.
    p.patternIndex = static_cast<int>(chip.value(r::kPatternIndex, o) % 20);
    return p.w > 0 && p.h > 0 && p.owinW > 0 && p.owinH > 0;
}

// An input channel feeding a window: the part of the window's (possibly
// stitched) input picture it supplies, and from which port.
struct Feed {
    int ich = 0;
    int port = -1;
    int64_t x = 0, y = 0, w = 0, h = 0;
};

// Collects every input channel whose window register names `window`. A port of -1 means the
// channel's source code has no port. The render loop takes the first feed covering a point, so the
// main channel wins where stitched parts overlap.
std::vector<Feed> feedsOf(const C331Model::Snapshot& chip, int window, int mainIch) {
    std::vector<Feed> feeds;
    auto add = [&](int i) {
        const int o = r::kChannelStride * i;
        if (static_cast<int>(chip.value(r::kIchWindow, o)) != window) return;
        Feed f;
        f.ich = i;
        f.port = portOfSourceCode(chip.value(r::ichSel(i)));
        f.x = chip.value(r::kIchPartHst, o);
        f.w = chip.value(r::kIchPartHw, o);
        f.y = chip.value(r::kIchPartVst, o);
        f.h = chip.value(r::kIchPartVw, o);
        feeds.push_back(f);
    };
    // The main channel first; the others of a stitched window after it.
    if (mainIch >= 0 && mainIch < r::kChannels) add(mainIch);
    for (int i = 0; i < r::kChannels; ++i)
        if (i != mainIch) add(i);
    return feeds;
}

// A frozen channel uses the moment its freeze was set, so its frame number stops advancing. At
// 2500 ms and 60 Hz the frame is 150. The low three bits index the eight-entry freeze array.
int64_t frameOf(const C331Model::Snapshot& chip, int ich, int refresh) {
    int64_t at = chip.frozenAtMs[ich & 7] >= 0 ? chip.frozenAtMs[ich & 7] : chip.nowMs;
    return at * refresh / 1000;
}

}  // namespace

// Ports with no receiver slot (3 and 4) keep the default input, which has no signal.
CanvasInputs canvasInputs(const SimInputs& inputs) {
    CanvasInputs out;
    for (int port = 0; port < kScalerPorts; ++port) {
        const int slot = kSlotOfPort[port];
        if (slot < 0) continue;
        const InputConfig in = inputs.get(slot);
        CanvasInput& c = out[port];
        // A source with any zero size or refresh counts as no signal, so no picture is ever built
        // for it.
        c.signal = in.signal && in.width > 0 && in.height > 0 && in.refresh > 0;
        c.width = in.width;
        c.height = in.height;
        c.refresh = in.refresh;
        c.interlaced = in.interlaced;
        c.label = kSlotLabel[slot];
    }
    return out;
}

// An out-of-range port gets black.
QRgb inputColour(int scalerPort) {
    static const QRgb kColours[kScalerPorts] = {0xFF3258DC, 0xFF28AA46, 0xFFD23232,
                                                0xFF808080, 0xFF8C3CB4, 0xFFE6961E};
    return scalerPort >= 0 && scalerPort < kScalerPorts ? kColours[scalerPort] : kBlack;
}

// Sizes are clamped to 1..kMaxSide so every division below has a non-zero divisor. The corner
// square is a sixth of the shorter side.
QImage inputPicture(int scalerPort, const CanvasInput& input, int64_t frame) {
    const int W = std::clamp(input.width, 1, kMaxSide), H = std::clamp(input.height, 1, kMaxSide);
    QImage img(W, H, QImage::Format_RGB32);
    img.fill(inputColour(scalerPort));
    const int side = std::max(1, std::min(W, H) / 6);
    for (int y = 0; y < side; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        std::fill(line, line + std::min(side, W), 0xFFFFFFFF);
    }
    // Bar index is x*8/W, computed in 64 bits; at W = 1920, x = 240 falls in bar 1.
    for (int y = H * 3 / 4; y < H; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < W; ++x) line[x] = kBarColours[int64_t{x} * 8 / W];
    }
    // Frame counter blocks along the top right.
    const int stripY = std::max(1, side / 3);
    for (int y = 0; y < stripY; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = W / 2; x < W; ++x) {
            // Sixteen equal blocks span the right half, bit 15 of the frame first, so frame 1
            // lights only the rightmost block. W - W/2 is at least 1 for any W ≥ 1.
            int bit = static_cast<int>(int64_t{x - W / 2} * 16 / (W - W / 2));
            line[x] = (frame >> (15 - bit)) & 1 ? 0xFFFFFFFF : 0xFF303030;
        }
    }
    // Text needs the font database of a GUI application.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QPainter painter(&img);
        painter.setPen(Qt::white);
        QFont font;
        font.setPixelSize(std::max(8, H / 9));
        font.setBold(true);
        painter.setFont(font);
        // Text is centred in the band between the top fifth and the bars.
        const QRect middle(0, H / 5, W, H * 3 / 4 - H / 5);
        const QString timing = QString("%1x%2%3@%4")
                                   .arg(input.width)
                                   .arg(input.height)
                                   .arg(input.interlaced ? "i" : "")
                                   .arg(input.refresh);
        painter.drawText(middle, Qt::AlignCenter,
                         QString::fromStdString(input.label) + "\n" + timing + "\nframe " +
                             QString::number(frame));
    }
    return img;
}

// Width and height are forced to at least 1, so no division here is by zero. Indices without a
// case draw black.
QRgb testPatternPixel(int index, int x, int y, int width, int height) {
    namespace pattern = r::pattern;
    // Lines of the line programs: two pixels wide, one every 32.
    constexpr int kLinePitch = 32, kLineWidth = 2;
    width = std::max(width, 1);
    height = std::max(height, 1);
    // The ramp reaches 255 at the last pixel: with a width of 256, x = 128 gives 128 and x = 255
    // gives 255.
    auto ramp = [](int v, int size) { return clampByte(int64_t{v} * 255 / std::max(size - 1, 1)); };
    switch (index) {
        case pattern::kWhite:
            return 0xFFFFFFFF;
        case pattern::kRed:
            return 0xFFFF0000;
        case pattern::kGreen:
            return 0xFF00FF00;
        case pattern::kBlue:
            return 0xFF0000FF;
        case pattern::kColourBars:
            return kBarColours[int64_t{x} * 8 / width];
        case pattern::kGreyRampAcross: {
            int g = ramp(x, width);
            return qRgb(g, g, g);
        }
        case pattern::kGreyRampDown: {
            int g = ramp(y, height);
            return qRgb(g, g, g);
        }
        case pattern::kGrid:
            // Grid lines are one pixel wide, every 32 pixels from the window's corner.
            return x % 32 == 0 || y % 32 == 0 ? 0xFFFFFFFF : kBlack;
        case pattern::kCheckerboard:
            return ((x / 32) + (y / 32)) % 2 ? 0xFFFFFFFF : kBlack;
        case pattern::kGrey:
            return 0xFF808080;
        case pattern::kCyan:
            return 0xFF00FFFF;
        case pattern::kMagenta:
            return 0xFFFF00FF;
        case pattern::kYellow:
            return 0xFFFFFF00;
        case pattern::kVerticalLines:
            return x % kLinePitch < kLineWidth ? 0xFFFFFFFF : kBlack;
        case pattern::kHorizontalLines:
            return y % kLinePitch < kLineWidth ? 0xFFFFFFFF : kBlack;
        case pattern::kBorderAndCross: {
            bool edge = x == 0 || y == 0 || x == width - 1 || y == height - 1;
            bool cross = x == width / 2 || y == height / 2;
            return edge || cross ? 0xFFFFFFFF : kBlack;
        }
        case pattern::kRedRamp:
            return qRgb(ramp(x, width), 0, 0);
        case pattern::kGreenRamp:
            return qRgb(0, ramp(x, width), 0);
        case pattern::kBlueRamp:
            return qRgb(0, 0, ramp(x, width));
        case pattern::kBlack:
        default:
            return kBlack;
    }
}

QImage renderCanvas(const C331Model::Snapshot& chip, const CanvasInputs& inputs) {
    int64_t W = chip.value(r::kCanvasWidth), H = chip.value(r::kCanvasHeight);
    if (W <= 0 || H <= 0) {
        // A chip whose canvas was never set: show one channel's area.
        W = chip.value(r::kActHw);
        H = chip.value(r::kActVw);
    }
    W = std::clamp<int64_t>(W, 1, kMaxSide);
    // H is capped so W*H stays within kMaxPixels: a width of 16384 allows at most 4096 lines.
    H = std::clamp<int64_t>(H, 1, std::min<int64_t>(kMaxSide, kMaxPixels / W));
    QImage canvas(static_cast<int>(W), static_cast<int>(H), QImage::Format_RGB32);
    canvas.fill(kBlack);
    // Channels held in reset show nothing.
    if (!(chip.value(r::kActReset) & 1)) return canvas;

    const int64_t canvasX = chip.value(r::kCanvasXOffset), canvasY = chip.value(r::kCanvasYOffset);
    std::vector<Piece> pieces;
    for (int och = 0; och < r::kChannels; ++och) {
        Piece p;
        if (decodePiece(chip, och, canvasX, canvasY, p)) pieces.push_back(p);
    }
    // Higher layers are drawn over lower ones.
    std::stable_sort(pieces.begin(), pieces.end(),
                     [](const Piece& a, const Piece& b) { return a.layer < b.layer; });

    // Each port and frame is drawn once per render however many pieces use it. std::map nodes
    // never move on insert, so returned pointers stay valid.
    std::map<std::pair<int, int64_t>, QImage> pictures;  // (port, frame) → picture
    auto pictureOf = [&](int port, int ich) -> const QImage* {
        // A null result means the pixel keeps the background colour.
        if (port < 0 || port >= kScalerPorts || !inputs[port].signal) return nullptr;
        const int64_t frame = frameOf(chip, ich, inputs[port].refresh);
        auto key = std::make_pair(port, frame);
        auto it = pictures.find(key);
        if (it == pictures.end())
            it = pictures.emplace(key, inputPicture(port, inputs[port], frame)).first;
        return &it->second;
    };

    for (const Piece& p : pieces) {
        const PictureControls controls(chip, p.och);
        // An invalid channel reads bank 0 only so the reads stay in range. Its colour is black and
        // its background is forced.
        const bool ichValid = p.ich >= 0 && p.ich < r::kChannels;
        const int ichBank = r::kChannelStride * (ichValid ? p.ich : 0);
        const QRgb background = ichValid ? rgb565(chip.value(r::kIchBkgColor, ichBank)) : kBlack;
        const bool forcedBackground =
            p.background || !ichValid || (chip.value(r::kIchBkgEnable, ichBank) & 1);
        const std::vector<Feed> feeds =
            ichValid ? feedsOf(chip, p.window, p.ich) : std::vector<Feed>{};
        std::vector<const QImage*> feedPictures;
        for (const Feed& f : feeds) feedPictures.push_back(pictureOf(f.port, f.ich));

        // Clips the piece to the canvas, so pieces placed partly or wholly off the canvas draw
        // only what lies on it.
        const int64_t x0 = std::max<int64_t>(p.x, 0), x1 = std::min<int64_t>(p.x + p.w, W);
        const int64_t y0 = std::max<int64_t>(p.y, 0), y1 = std::min<int64_t>(p.y + p.h, H);
        for (int64_t y = y0; y < y1; ++y) {
            QRgb* line = reinterpret_cast<QRgb*>(canvas.scanLine(static_cast<int>(y)));
            const int64_t wy = p.wy + (y - p.y);
            // Nearest source line of the scaled input window.
            const int64_t sy = p.iwinY + ((2 * wy + 1) * p.iwinH) / (2 * p.owinH);
            for (int64_t x = x0; x < x1; ++x) {
                const int64_t wx = p.wx + (x - p.x);
                QRgb pixel = background;
                // The pattern uses window coordinates and the OWIN size, so it runs on across the
                // pieces of one window.
                if (p.pattern) {
                    pixel =
                        testPatternPixel(p.patternIndex, static_cast<int>(wx), static_cast<int>(wy),
                                         static_cast<int>(p.owinW), static_cast<int>(p.owinH));
                } else if (!forcedBackground) {
                    const int64_t sx = p.iwinX + ((2 * wx + 1) * p.iwinW) / (2 * p.owinW);
                    for (size_t k = 0; k < feeds.size(); ++k) {
                        const Feed& f = feeds[k];
                        // The search stops at the first feed containing the point. If that feed
                        // has no picture or is smaller than the point, the pixel stays background.
                        if (sx < f.x || sy < f.y || sx >= f.x + f.w || sy >= f.y + f.h) continue;
                        const QImage* picture = feedPictures[k];
                        const int64_t px = sx - f.x, py = sy - f.y;
                        if (picture && px < picture->width() && py < picture->height())
                            pixel = reinterpret_cast<const QRgb*>(
                                picture->constScanLine(static_cast<int>(py)))[px];
                        break;
                    }
                }
                // Correction applies to background and pattern pixels as well as input.
                line[x] = controls.apply(pixel);
            }
        }
    }
    return canvas;
}

ScreenOutput screenOutput(FpgaModel& fpga) {
    ScreenOutput out;
    // Blank while the FPGA carries no picture or its black bit is set.
    out.black =
        !fpga.carriesPicture() || (fpga.reg(fpga_screen::kControl) & fpga_screen::kBlackBit);
    out.brightness = fpga.reg(fpga_screen::kBrightness);
    return out;
}

void applyScreenOutput(QImage& picture, const ScreenOutput& output) {
    if (output.black) {
        picture.fill(kBlack);
        return;
    }
    const int level = std::clamp(output.brightness, 0, 255);
    // Full brightness returns the picture unchanged and skips any format conversion.
    if (level == 255) return;
    // The loops below write 32-bit QRgb words straight into the scan lines.
    if (picture.depth() != 32) picture = picture.convertToFormat(QImage::Format_RGB32);
    // The LEDs' drive scales every colour alike.
    uint8_t scaled[256];
    // The table rounds to nearest: at level 128, a value of 255 gives 32767/255 = 128.
    for (int v = 0; v < 256; ++v) scaled[v] = static_cast<uint8_t>((v * level + 127) / 255);
    for (int y = 0; y < picture.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            line[x] = qRgb(scaled[qRed(line[x])], scaled[qGreen(line[x])], scaled[qBlue(line[x])]);
    }
}

QImage renderCanvas(SimBoard& board) {
    // Writes held for a later apply, or an output frozen while it is being
    // re-programmed, are not on the screen yet: wait a bounded time for the
    // chip to settle so the picture is not a half-programmed layout.
    C331Model::Snapshot chip = board.c331().snapshot();
    for (int waited = 0; waited < kSettleWaitMs; waited += kSettlePollMs) {
        // Stops as soon as kRtct is not 2 and the freeze bit is clear. After 500 ms the last
        // snapshot is drawn as it stands.
        if (chip.value(r::kRtct) != 2 && !(chip.value(r::kOutputFreeze) & 1)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(kSettlePollMs));
        chip = board.c331().snapshot();
    }
    QImage picture = renderCanvas(chip, canvasInputs(board.video().inputs()));
    applyScreenOutput(picture, screenOutput(board.fpga(0)));
    return picture;
}

bool writeCanvasPng(SimBoard& board, const std::string& path, std::string* error) {
    const QImage canvas = renderCanvas(board);
    QSaveFile file(QString::fromStdString(path));
    // QSaveFile writes a temporary file that commit renames over `path`, so nothing there changes
    // unless every step succeeds. The message is filled only when `error` is non-null.
    if (!file.open(QIODevice::WriteOnly) || !canvas.save(&file, "PNG") || !file.commit()) {
        if (error) *error = file.errorString().toStdString();
        return false;
    }
    return true;
}

}  // namespace hal::sim
