/*
 * Copies the port origin fields of a unit's parameter image to and from a stored back-up.
 * R27_back_mcu_set_net_para saves the image bytes listed in kBackCopy into the back-up.
 * R27_mcu_set_net_para writes the saved origins back with the canvas origin from KelRamPara added.
 * Both hold images_mutex, and fpga 0 selects unit 0 while any other value selects unit 1.
 */
#include <cstring>

#include "core/kelrampara.h"
#include "ledout/fpga_manage.h"

namespace {
// Offset in the back-up, offset in the parameter image, and byte count.
struct Span {
    uint16_t stored;
    uint16_t image;
    uint16_t length;
};
// Stored port origins <- parameter image; some areas' sizes travel along.
constexpr Span kBackCopy[] = {
    {0, 60, 4},    {4, 8, 4},    {8, 12, 4},   {12, 19, 4},  {16, 23, 4},
    {20, 32, 4},   {24, 36, 4},  {28, 43, 4},  {32, 47, 4},  {36, 520, 32},
    {68, 576, 24}, {92, 600, 4}, {96, 604, 4}, {132, 56, 4},
};
// Origins (x then y) that go back into the image with the screen offset added.
constexpr Span kOrigins[] = {
    {0, 60, 4},   {4, 8, 4},    {12, 19, 4},  {20, 32, 4},  {28, 43, 4},
    {36, 520, 4}, {44, 528, 4}, {52, 536, 4}, {60, 544, 4}, {68, 576, 4},
    {76, 584, 4}, {84, 592, 4}, {92, 600, 4},
};

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
}  // namespace

void fpga_manage::R27_back_mcu_set_net_para(int fpga) {
    std::lock_guard<std::recursive_mutex> lock(images_mutex);
    int u = fpga == 0 ? 0 : 1;
    // Example: {36, 520, 32} copies image bytes 520-551 into back-up bytes 36-67.
    for (const Span& s : kBackCopy)
        std::memcpy(MCU_RAM_ETH_BACK_PARA_func[u] + s.stored, MCU_RAM_PARA_func[u] + s.image,
                    s.length);
}

void fpga_manage::R27_mcu_set_net_para(int fpga) {
    std::lock_guard<std::recursive_mutex> lock(images_mutex);
    int u = fpga == 0 ? 0 : 1;
    const KelRamPara* ram = KelRamPara::pInstance();
    const uint16_t x = static_cast<uint16_t>(ram->get(ImageMap::kCanvasOriginX));
    const uint16_t y = static_cast<uint16_t>(ram->get(ImageMap::kCanvasOriginY));
    // Each span is read as a little-endian x then y pair; the length field is not used here.
    for (const Span& s : kOrigins) {
        const uint8_t* from = MCU_RAM_ETH_BACK_PARA_func[u] + s.stored;
        uint8_t* to = MCU_RAM_PARA_func[u] + s.image;
        // The sum is cut to 16 bits: a stored x of 100 and a canvas x of 20 give 120, while 0xFFF0
        // plus 0x20 gives 0x0010.
        put16(to, le16(from) + x);
        put16(to + 2, le16(from + 2) + y);
    }
}
