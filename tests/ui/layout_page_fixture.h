#pragma once
// The input-page device (empty image, temporary root, notice and number pad)
// with the layout, user-mode, EDID and test-pattern pages registered.
#include "core/atomic_file.h"
#include "core/config_engine.h"
#include "core/factory_table.h"
#include "core/paths.h"
#include "tests/ui/input_page_fixture.h"
#include "ui/layout_pages.h"
#include "video/c331_manage.h"

class LayoutPageTest : public InputPageTest {
protected:
    void SetUp() override {
        InputPageTest::SetUp();
        registerLayoutPages();
        // The parameter file a sync writes changes to, so the persisted
        // copy follows the image as on the device.
        const auto& file = factoryParameterFile();
        AtomicFile::write(
            Paths::map(ConfigEngine::kParamFilePath),
            QByteArray(reinterpret_cast<const char*>(file.data()), static_cast<int>(file.size())));
        scaler = c331_manage::pInstance();
        scaler->layout_refused = false;
        scaler->pattern_refused = false;
    }
    void TearDown() override {
        InputPageTest::TearDown();
        g_mode_shortcut_key = 0;
    }
    static void press(int code) { InputPageTest::press(code); }
    static void press(std::initializer_list<int> keys) {
        for (int k : keys) press(k);
    }
    // The page `parentId` (a stand-in) opens page `id`, as its entry does.
    StandInPage* openBelow(int parentId, int id) {
        StandInPage* parent = openStandIn(parentId);
        g_page_focus = static_cast<uint8_t>(parentId);
        parent->openChild(id);
        return parent;
    }
    // The scaler thread's pass over the present image: it takes the change
    // and the page hears of it on the next sync.
    void scalerTakesTheImage() {
        ram.markApplied(ram.snapshot());
        sync();
    }
    c331_manage* scaler = nullptr;
};
