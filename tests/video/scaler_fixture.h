#pragma once
#include <gtest/gtest.h>

#include "hal/chips/c331_regs.h"
#include "hal/sim/c331_model.h"
#include "tests/support/test_root.h"
#include "video/c331_manage.h"

// A fresh simulated board with the scaler manager brought back to its
// start-up state: tests check what reached the simulated chip.
class ScalerTest : public ::testing::Test {
protected:
    void SetUp() override {
        m = c331_manage::pInstance();
        m->resetState();
        m->write_initial_setting(m->c331_fd, 1);
    }
    hal::sim::C331Model& chip() { return root.board().c331(); }
    // Register value of channel `ch`'s copy of a per-channel register.
    uint32_t och(uint32_t code, int ch) { return chip().value(code, c331reg::kChannelStride * ch); }

    // Panel and windows as the parameter image would give them.
    void layout(int32_t ledW, int32_t ledH, std::vector<ST_RECT> windows,
                std::vector<int> sources) {
        m->kelApi_PnlInit2(ledW, ledH, ledW, ledH, 0);
        m->L.winCount = static_cast<int32_t>(windows.size());
        for (size_t i = 0; i < windows.size(); ++i) {
            ST_WIN_INFO& w = m->L.win[i];
            w = ST_WIN_INFO{};
            w.x = static_cast<uint16_t>(windows[i].x);
            w.y = static_cast<uint16_t>(windows[i].y);
            w.w = static_cast<uint16_t>(windows[i].w);
            w.h = static_cast<uint16_t>(windows[i].h);
            w.source = static_cast<uint8_t>(sources[i]);
            w.priority = static_cast<uint8_t>(i);
            w.winEn = 1;
        }
        m->kelApi_MultiWinChAlloc(1);
        m->kelApi_MultiWinChInit();
    }
    void signal(int port, int32_t w, int32_t h) {
        m->P.PI_ACT[port] = {0, w, 0, h};
        m->P.PI_MEAS_HW[port] = w;
        m->P.PI_MEAS_VW[port] = h;
    }

    TestRoot root;
    c331_manage* m = nullptr;
};
