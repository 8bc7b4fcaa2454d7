/*
 * Applies a single-parameter frame to the shared parameter image, and lays out one full-panel
 * window from the extent the FPGA reports. vedio_write_single_para walks the frame's three-byte
 * entries inside one ram.edit. There, applyEntry checks each value's range before setting its
 * field. A scaler request is raised only when the edited image differs from the copy taken at the
 * start of the edit. set_para_sync reads the extent under images_mutex, then edits the image
 * outside that lock and always raises the request.
 */
#include "core/global.h"
#include "core/kelrampara.h"
#include "core/scaler_request.h"
#include "ledout/fpga_manage.h"
#include "protocol/frame_fields.h"
#include "protocol/message_deal.h"

using namespace FrameField;

namespace {

namespace M = ImageMap;
using R = KelRamPara;

constexpr uint8_t kSingleParaTag = 0x31;  // '1'

// Maps the entry ids that select a window's source to window indexes 0 to 5; any other id gives
// -1, which applyEntry ignores.
int sourceWindow(uint8_t id) {
    switch (id) {
        case 21:
            return 0;
        case 29:
            return 1;
        case 37:
            return 2;
        case 45:
            return 3;
        case 50:
            return 4;
        case 51:
            return 5;
        default:
            return -1;
    }
}

// An out-of-range value is dropped silently, so the frame is still answered with kDone.
void setIf(ParamImage& image, bool allowed, M::Field f, uint16_t value) {
    if (allowed) image.set(f, value);
}

// Loads stored user mode `m` (0-based) as the current layout.
void loadMode(R& ram, ParamImage& image, int m) {
    if (!ram.takeMode(m)) return;
    image.set(M::kModeSaveRequest, 0);
}

void applyEntry(R& ram, ParamImage& image, uint8_t id, uint16_t value) {
    switch (id) {
        case 6:
            return setIf(image, value <= 100, M::kBrightness, value);
        case 10:
            return setIf(image, value <= 3, M::kColourTempType, value);
        case 11:
            return setIf(image, value <= 100, M::kColourTempRed, value);
        case 12:
            return setIf(image, value <= 100, M::kColourTempGreen, value);
        case 13:
            return setIf(image, value <= 100, M::kColourTempBlue, value);
        case 54:
            // Values 0 to 7 load modes 0 to 7, and 16 to 23 load modes 8 to 15, e.g. 18 loads mode
            // 10; 8 to 15 and anything above 23 do nothing.
            if (value <= 7) loadMode(ram, image, value);
            if (value >= 16 && value <= 23) loadMode(ram, image, value - 8);
            return;
        case 60:
            // The stored state is the inverse of the value: 0 stores 1 and 1 stores 0.
            return setIf(image, value <= 1, M::kScreenState, value ^ 1);
        case 93: {
            // A selection beyond the window table names no record.
            const uint32_t w = image.get(M::kSelectedWindow);
            if (w >= M::kWindowCount) return;
            // Sound on at level 100, or off.
            image.set(M::window(static_cast<int>(w)).sound, value ? 0x8064 : 0);
            return;
        }
        default: {
            int w = sourceWindow(id);
            if (w >= 0) setIf(image, value <= 5, M::window(w).source, value);
            return;
        }
    }
}

}  // namespace

int message_deal::vedio_write_single_para(uint8_t* body, size_t length) {
    // A frame that holds rejects for 14 bytes, or that carries another tag at byte 10, is refused
    // before the image is touched.
    if (!holds(length, 14) || body[10] != kSingleParaTag) return status(body, kRefused);
    R& ram = *R::pInstance();
    const bool changed = ram.edit([&](ParamImage& image) {
        const ParamImage before = image;
        // Entries of one id byte and a 16-bit value start at byte 12, and a trailing partial entry
        // is skipped; e.g. length 19 reads the entries at 12 and 15, then stops because 18 + 3
        // exceeds 19.
        for (size_t at = 12; at + 3 <= length; at += 3)
            applyEntry(ram, image, body[at], u16(body + at + 1));
        // Because the image is compared with its copy, an entry that rewrites a field with its
        // current value raises no scaler request.
        return image != before;
    });
    if (changed) ScalerRequest::raise(1);
    // The reply overwrites bytes 10 and 11 in place and returns their count, whatever the
    // individual entries did.
    body[10] = kDone;
    body[11] = kSingleParaTag;
    return 2;
}

void message_deal::set_para_sync() {
    debugPrint("\n set_para_sync in .....");
    fpga_manage* f = fpga_manage::pInstance();
    uint16_t x0, y0, width, height;
    {
        std::lock_guard<std::recursive_mutex> lock(f->images_mutex);
        const uint8_t* para = f->MCU_RAM_PARA_func[0];
        // Bytes 56 to 63 of the first parameter block hold origin and size as four 16-bit words;
        // the lock is held only while these are copied.
        x0 = u16(para + 56), y0 = u16(para + 58);
        width = u16(para + 60), height = u16(para + 62);
    }
    debugPrint("\n min_x[0]=%d,min_y[0]=%d,max_w[0]=%d,max_h[0]=%d\n", x0, y0, width, height);
    // The panel reaches from 0 to the far edge, e.g. x0 100 with width 1920 gives 2020; the sum is
    // cut to 16 bits.
    uint16_t w = static_cast<uint16_t>(x0 + width);
    uint16_t h = static_cast<uint16_t>(y0 + height);
    debugPrint("\n lcd_x[0]=%d,lcd_y[0]=%d,lcd_w[0]=%d,lcd_h[0]=%d\n", 0, 0, w, h);
    R::pInstance()->edit([&](ParamImage& image) {
        image.set(M::kSpliceMode, 0);
        image.set(M::kLedWidth, w);
        image.set(M::kLedHeight, h);
        // Both screen rectangles and window 0 cover the whole panel, and windows 1 onward are
        // disabled, leaving one full-size window.
        for (int n : {0, 1}) {
            const M::Rect rect = M::screenRect(n);
            image.set(rect.x, 0);
            image.set(rect.y, 0);
            image.set(rect.width, w);
            image.set(rect.height, h);
        }
        const M::WindowRecord w0 = M::window(0);
        image.set(w0.x, 0);
        image.set(w0.y, 0);
        image.set(w0.width, w);
        image.set(w0.height, h);
        for (int win = 1; win < M::kWindowCount; ++win) image.set(M::window(win).enable, 0);
    });
    ScalerRequest::raise(1);
}
