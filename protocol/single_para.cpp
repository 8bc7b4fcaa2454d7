#include <algorithm>
#include <cstring>

#include "core/global.h"
#include "core/kelrampara.h"
#include "core/scaler_request.h"
#include "ledout/fpga_manage.h"
#include "protocol/frame_fields.h"
#include "protocol/message_deal.h"

using namespace FrameField;

namespace {

using R = KelRamPara;

constexpr uint8_t kSingleParaTag = 0x31;  // '1'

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

void setIf(R& ram, bool allowed, int offset, uint16_t value) {
    if (allowed) ram.setWord(offset, value);
}

// Loads stored user mode `m` (0-based) as the current layout.
void loadMode(R& ram, int m) {
    if (!ram.KelUserModeSaved(m)) return;
    std::copy_n(ram.ram_user_mode[m] + 2, R::kModePartLength, ram.ram_para + R::kModePartStart);
    ram.ram_para[R::kCurrentMode] = static_cast<uint8_t>(m + 1);
    std::fill_n(ram.ram_para + R::kCurrentMode + 1, 3, 0);
}

void applyEntry(R& ram, uint8_t id, uint16_t value) {
    switch (id) {
        case 6:
            return setIf(ram, value <= 100, 2176, value);
        case 10:
            return setIf(ram, value <= 3, 2184, value);
        case 11:
        case 12:
        case 13:
            return setIf(ram, value <= 100, 2186 + 2 * (id - 11), value);
        case 54:
            if (value <= 7) loadMode(ram, value);
            if (value >= 16 && value <= 23) loadMode(ram, value - 8);
            return;
        case 60:
            return setIf(ram, value <= 1, R::kToggle60, value ^ 1);
        case 93: {
            // A selection beyond the window table names no record.
            uint16_t w = ram.word(R::kSelectedWindow);
            if (w >= R::kWindowCount) return;
            uint8_t* record = ram.ram_para + R::windowOffset(w);
            record[20] = value ? 100 : 0;
            record[21] = value ? 128 : 0;
            return;
        }
        default: {
            int w = sourceWindow(id);
            if (w >= 0) setIf(ram, value <= 5, R::windowOffset(w) + 8, value);
            return;
        }
    }
}

}  // namespace

int message_deal::vedio_write_single_para(uint8_t* body, size_t length) {
    if (!holds(length, 14) || body[10] != kSingleParaTag) return status(body, kRefused);
    R& ram = *R::pInstance();
    uint8_t before[R::kImageSize];
    std::memcpy(before, ram.ram_para, sizeof before);
    for (size_t at = 12; at + 3 <= length; at += 3) applyEntry(ram, body[at], u16(body + at + 1));
    if (std::memcmp(before, ram.ram_para, sizeof before) != 0) ScalerRequest::raise(1);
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
        x0 = u16(para + 56), y0 = u16(para + 58);
        width = u16(para + 60), height = u16(para + 62);
    }
    debugPrint("\n min_x[0]=%d,min_y[0]=%d,max_w[0]=%d,max_h[0]=%d\n", x0, y0, width, height);
    uint16_t w = static_cast<uint16_t>(x0 + width);
    uint16_t h = static_cast<uint16_t>(y0 + height);
    debugPrint("\n lcd_x[0]=%d,lcd_y[0]=%d,lcd_w[0]=%d,lcd_h[0]=%d\n", 0, 0, w, h);
    R& ram = *R::pInstance();
    ram.setWord(R::kCanvas, 0);
    ram.setWord(R::kCanvas + 2, w);
    ram.setWord(R::kCanvas + 4, h);
    for (int rect : {R::kScreenRect1, R::kScreenRect2}) {
        ram.setWord(rect, 0);
        ram.setWord(rect + 2, 0);
        ram.setWord(rect + 4, w);
        ram.setWord(rect + 6, h);
    }
    int w0 = R::windowOffset(0);
    ram.setWord(w0 + 10, 0);
    ram.setWord(w0 + 12, 0);
    ram.setWord(w0 + 14, w);
    ram.setWord(w0 + 16, h);
    for (int win = 1; win < R::kWindowCount; ++win) ram.setWord(R::windowOffset(win), 0);
    ScalerRequest::raise(1);
}
