#pragma once
#include <gtest/gtest.h>

#include <cstring>

#include "core/global.h"
#include "core/kelrampara.h"
#include "core/scaler_request.h"
#include "ledout/fpga_manage.h"
#include "tests/protocol/request.h"
#include "tests/support/test_root.h"

// Empty device under a temporary root: zero image and shadow, no stored
// user modes, sending card A up and running, no requests pending.
class ProtocolTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(ram.ram_para, 0, sizeof ram.ram_para);
        std::memset(ram.ram_para_shadow, 0, sizeof ram.ram_para_shadow);
        for (auto& mode : ram.ram_user_mode) {
            std::memset(mode, 0, sizeof mode);
            mode[0] = mode[1] = 0xFF;
        }
        for (int u = 0; u < fpga_manage::kUnits; ++u) {
            std::memset(fpga.MCU_RAM_PARA_func[u], 0, fpga_manage::kParaRamSize);
            std::memset(fpga.MCU_RAM_ETH_BACK_PARA_func[u], 0, fpga_manage::kEthParaSize);
        }
        fpga.MCU_REG_func[0][fpga_manage::kRegState] = fpga_manage::kStateRunning;
        fpga.power_up_step[0] = fpga_manage::kBringUpDone;
        std::memset(g_4G_RAM, 0, sizeof g_4G_RAM);
        ScalerRequest::take();
        g_app_reset_flag = 0;
        g_update_flag = 0;
        g_update_status = 0;
        g_set_led_para = 0;
        g_set_led_setup = 5;
        root.board().clearShellLog();
    }
    void TearDown() override { G_timeTicks.run(); }  // a case may have held the clock

    // A user mode record stored with `fill` over its whole mode part.
    void storeMode(int index, uint8_t fill) {
        uint8_t* record = ram.ram_user_mode[index];
        record[0] = record[1] = 0xAA;
        std::memset(record + 2, fill, KelRamPara::kModePartLength);
    }

    TestRoot root;
    KelRamPara& ram = *KelRamPara::pInstance();
    fpga_manage& fpga = *fpga_manage::pInstance();
};
