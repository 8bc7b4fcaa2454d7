#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/global.h"
#include "core/kelrampara.h"
#include "core/scaler_request.h"
#include "ledout/fpga_manage.h"
#include "tests/protocol/request.h"
#include "tests/support/test_root.h"

// A new, all-zero parameter image published as the process's image, with
// no stored user modes.
inline KelRamPara& freshImage() {
    delete KelRamPara::p_kelrampara_config;
    KelRamPara::p_kelrampara_config = new KelRamPara();
    const uint8_t empty[] = {0xFF, 0xFF};
    for (uint32_t m = 1; m <= KelRamPara::kModeCount; ++m)
        KelRamPara::p_kelrampara_config->KelModeUserRamParaDeal(empty, 2, m << 12);
    return *KelRamPara::p_kelrampara_config;
}

// Empty device under a temporary root: zero image and reference copies, no
// stored user modes, sending card A up and running, no requests pending.
class ProtocolTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int u = 0; u < fpga_manage::kUnits; ++u) {
            std::memset(fpga.MCU_RAM_PARA_func[u], 0, fpga_manage::kParaRamSize);
            std::memset(fpga.MCU_RAM_ETH_BACK_PARA_func[u], 0, fpga_manage::kEthParaSize);
        }
        fpga.MCU_REG_func[0][fpga_manage::kRegState] = fpga_manage::kStateRunning;
        fpga.power_up_step[0] = fpga_manage::kBringUpDone;
        fpga.link_check_step[0] = fpga_manage::kLinkRunning;
        fpga.MCU_REG_func[0][0] = 0;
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
        std::vector<uint8_t> record(2 + KelRamPara::kModePartLength, fill);
        record[0] = record[1] = 0xAA;
        ram.KelModeUserRamParaDeal(record.data(), static_cast<uint32_t>(record.size()),
                                   static_cast<uint32_t>(index + 1) << 12);
    }
    // Field values by name, as the tests read them.
    uint32_t get(ImageMap::Field f) const { return ram.get(f); }
    void set(ImageMap::Field f, uint32_t v) { ram.set(f, v); }
    // A byte by protocol address: of the image below 0x1000, of a user mode
    // record from 0x1000 (mode in bits 12-19).
    uint8_t byteAt(uint32_t address) const {
        uint8_t b = 0;
        if (address < 0x1000)
            ram.readBytes(address, 1, &b);
        else
            ram.readModeBytes(address, 1, &b);
        return b;
    }
    void putByte(uint32_t address, uint8_t value) {
        if (address < 0x1000)
            ram.KelRamParaDeal(&value, 1, address);
        else
            ram.KelModeUserRamParaDeal(&value, 1, address);
    }

    TestRoot root;
    KelRamPara& ram = freshImage();
    fpga_manage& fpga = *fpga_manage::pInstance();
};
