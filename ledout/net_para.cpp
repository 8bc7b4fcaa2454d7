#include <cstring>

#include "ledout/fpga_manage.h"

namespace {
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
}  // namespace

void fpga_manage::R27_back_mcu_set_net_para(int fpga) {
    int u = fpga == 0 ? 0 : 1;
    for (const Span& s : kBackCopy)
        std::memcpy(MCU_RAM_ETH_BACK_PARA_func[u] + s.stored, MCU_RAM_PARA_func[u] + s.image,
                    s.length);
}
