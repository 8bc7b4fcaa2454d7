#include <cstring>

#include "core/log_msg.h"
#include "ledout/fpga_manage.h"
#include "protocol/frame_fields.h"
#include "protocol/message_deal.h"

using namespace FrameField;

namespace {
constexpr uint32_t kMarkerAddress = 0x308000;
constexpr uint32_t kBlockAddress = 0x308001;
constexpr uint8_t kValid = 0xAA;
}  // namespace

int message_deal::param_save(uint8_t* body, size_t) {
    int u = 0;
    int chipSelect = fpga_drv::kFlashA;
    if (body[7] == 1 || body[7] == 2) {
        u = body[7] - 1;
        chipSelect = body[7] + 1;
    }
    fpga_manage* f = fpga_manage::pInstance();
    fpga_drv* flash = f->drv();
    // One moment of the image: the manager thread may be rewriting it.
    uint8_t para[fpga_manage::kParaRamSize];
    {
        std::lock_guard<std::recursive_mutex> lock(f->images_mutex);
        std::memcpy(para, f->MCU_RAM_PARA_func[u], fpga_manage::kParaRamSize);
    }
    // The driver takes four bytes of working space in front of the data (and
    // in front of each later page, over data already sent).
    uint8_t block[4 + fpga_manage::kParaRamSize];
    std::memcpy(block + 4, para, fpga_manage::kParaRamSize);
    uint8_t marker[4 + 1] = {0, 0, 0, 0, kValid};
    // The block is checked before its marker makes it valid: a flash that
    // programs wrong leaves no stored block rather than a corrupted one.
    uint8_t back[fpga_manage::kParaRamSize];
    bool saved = flash->FPGA_SPI_FLASH_VBYONE_ERASE(chipSelect,
                                                    kMarkerAddress / fpga_drv::kSectorSize, 0, 1) &&
                 flash->FPGA_SPI_FLASH_VBYONE_WRITE(chipSelect, kBlockAddress, block,
                                                    fpga_manage::kParaRamSize) &&
                 flash->FPGA_SPI_FLASH_VBYONE_READ(chipSelect, kBlockAddress,
                                                   fpga_manage::kParaRamSize, back) &&
                 std::memcmp(back, para, fpga_manage::kParaRamSize) == 0 &&
                 flash->FPGA_SPI_FLASH_VBYONE_WRITE(chipSelect, kMarkerAddress, marker, 1);
    if (!saved)
        writeLogMsg(1, QString("sending card %1: parameter block not stored (flash write failed "
                               "or read back wrong)")
                           .arg(u));
    f->R27_back_mcu_set_net_para(u);
    return status(body, saved ? kDone : kRefused);
}
