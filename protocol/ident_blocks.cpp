/*
 * Computes each identification byte from its address alone, except for the live values: the
 * maximum pixel count, the 4G block's first byte and the descriptor registers. byteAt() checks
 * ranges from the highest address down, so each region starts where the one above it ends.
 */
#include "protocol/ident_blocks.h"

#include "core/global.h"
#include "core/kelrampara.h"

namespace {

constexpr uint32_t kBlockA = 0x600040;
constexpr uint32_t kBlockB = 0x600440;
constexpr uint32_t kBlockSize = 0x400;
constexpr uint32_t kDescriptor = 0x600880;

// Only the header's first four bytes are nonzero; offsets 4 to 0x3F read 0.
uint8_t header(uint32_t offset) {
    switch (offset) {
        case 0:
            return 3;
        case 1:
        case 2:
            return 9;
        case 3:
            return 8;
        default:
            return 0;
    }
}

uint8_t blockA(uint32_t offset) {
    // Offsets 12 to 15 hold g_kel_max_pixel in little-endian order, with the lowest byte at 12.
    if (offset >= 12 && offset < 16) {
        uint32_t pixels = static_cast<uint32_t>(g_kel_max_pixel.load());
        return (pixels >> (8 * (offset - 12))) & 0xFF;
    }
    switch (offset) {
        case 0:
            return 15;
        case 2:
            return 16;
        case 4:
        case 6:
            return 0xFC;
        case 5:
        case 7:
            return 0x1F;
        case 8:
        case 10:
        case 50:
            return 0x40;
        case 28:
            return 4;
        case 30:
            return 0x28;
        case 34:
        case 40:
            return 8;
        case 36:
            return 28;
        case 42:
        case 44:
        case 51:
            return 1;
        case 52:
            return 0xF0;
        case 54:
            // Reads 1 only while the 4G block's first byte is 0xAA.
            return g_4G_RAM[0] == 0xAA ? 1 : 0;
        default:
            return 0;
    }
}

uint8_t blockB(uint32_t offset) {
    switch (offset) {
        case 0:
            return 0x52;
        case 1:
            return 0x8D;
        case 2:
            return 25;
        case 4:
            return 12;
        case 6:
        case 18:
        case 20:
        case 40:
        case 42:
            return 1;
        case 16:
        case 38:
            return 2;
        case 64:
        case 65:
        case 96:
        case 97:
            return 15;
        case 66:
        case 67:
        case 98:
        case 99:
            return 3;
        default:
            return 0;
    }
}

}  // namespace

uint8_t IdentBlocks::byteAt(uint32_t address) {
    if (address < kFirst || address >= kEnd) return 0;
    // Address 0x600880 reads local register kDescriptorFirstReg, and each later address reads the
    // next register.
    if (address >= kDescriptor)
        return KelRamPara::pInstance()->localReg(
            static_cast<int>(KelRamPara::kDescriptorFirstReg + address - kDescriptor));
    // For example, 0x600480 is offset 64 of block B and reads 15.
    if (address >= kBlockB) return blockB(address - kBlockB);
    if (address >= kBlockA + kBlockSize) return 0;
    if (address >= kBlockA) return blockA(address - kBlockA);
    return header(address - kFirst);
}
