#pragma once
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "core/global.h"
#include "core/kelrampara.h"
#include "core/paths.h"
#include "hal/board.h"
#include "hal/sim/fpga_model.h"
#include "hal/sim/pad_lines.h"
#include "hal/sim/sim_board.h"
#include "hal/sim/spi_nor_flash.h"
#include "hal/soc_registers.h"
#include "ledout/fpga_manage.h"

// The sending-card manager on a fresh simulated board described by `config`.
// The manager is a process-wide object: each case starts it from power-on.
class LedTest : public ::testing::Test {
protected:
    using Bytes = std::vector<uint8_t>;

    static hal::sim::BoardConfig cards(std::vector<int> perPort) {
        hal::sim::BoardConfig config = hal::sim::BoardConfig::builtIn();
        config.outputs.clear();
        for (size_t p = 0; p < perPort.size(); ++p)
            config.outputs.push_back({static_cast<int>(p), perPort[p], hal::sim::CardFaults{}});
        config.flash.sectorEraseUs = config.flash.blockEraseUs = 0;
        config.flash.pageProgramUs = 0;
        return config;
    }

    void SetUp() override { install(cards({4, 2, 0, 1, 0, 3})); }
    void TearDown() override {
        hal::setBoard(nullptr);
        Paths::setRoot("/");
        G_timeTicks.run();
    }

    // A new board under the same root (the flash files stay: a restart).
    void install(const hal::sim::BoardConfig& config) {
        Paths::setRoot(dir.path());
        auto b = std::make_unique<hal::sim::SimBoard>(config, (dir.path() + "/sim").toStdString());
        board = b.get();
        hal::setBoard(std::move(b));
        fpga.resetState();
        G_timeTicks.hold(1000);
        g_change.search_time = G_timeTicks.load();
        pc_cmd_valid = 0;
        g_set_led_para = 0;
        g_freeze_out = 0;
        g_send_para[0] = 0;
        ram.set(ImageMap::kLedWidth, 1920);
        ram.set(ImageMap::kLedHeight, 1080);
    }

    // Runs `cycles` manager cycles, time moving `ticksPerCycle` ticks before
    // each (more than one when a case needs hours of the card's time).
    void run(int cycles, uint32_t ticksPerCycle = 1) {
        for (int i = 0; i < cycles; ++i) {
            G_timeTicks.advance(ticksPerCycle);
            fpga.fpga_manage_deal();
        }
    }
    // Runs until the sending card is fully up; false after `limit` ticks.
    bool bringUp(int limit = 2000) {
        for (int i = 0; i < limit; ++i) {
            if (fpga.get_fpga_status() == 1) return true;
            run(1);
        }
        return false;
    }
    uint16_t countInImage(int port) {
        int at = fpga_manage::cardCountOffset(port);
        return static_cast<uint16_t>(fpga.MCU_RAM_PARA_func[0][at] |
                                     (fpga.MCU_RAM_PARA_func[0][at + 1] << 8));
    }
    uint16_t countInFpga(int port) {
        Bytes b =
            board->fpga().ram(1, static_cast<uint32_t>(fpga_manage::cardCountOffset(port)), 2);
        return static_cast<uint16_t>(b[0] | (b[1] << 8));
    }

    QTemporaryDir dir;
    hal::sim::SimBoard* board = nullptr;
    fpga_manage& fpga = *fpga_manage::pInstance();
    KelRamPara& ram = *KelRamPara::pInstance();
};
