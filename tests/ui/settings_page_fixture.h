#pragma once
// The settings pages over an empty device: each opened from a stand-in of
// the menu page its entry is on, driven by panel keys and the number pad,
// with the scaler taking every update request as it comes (unless a test
// holds it) and the image words checked after each step of a key table.
#include <QComboBox>
#include <QLabel>
#include <string>
#include <utility>
#include <vector>

#include "core/config_engine.h"
#include "core/net_identity.h"
#include "core/scaler_request.h"
#include "core/utils.h"
#include "tests/ui/input_page_fixture.h"
#include "ui/form_page.h"
#include "ui/panel_pages.h"

class SettingsPageTest : public InputPageTest {
protected:
    void SetUp() override {
        InputPageTest::SetUp();
        registerSettingsPages();
        delete ConfigEngine::p_config;
        ConfigEngine::p_config = nullptr;
        Utils::getIPAddress();
        ScalerRequest::take();
        root.board().clearShellLog();
    }
    void TearDown() override {
        ScalerRequest::take();
        InputPageTest::TearDown();
    }

    // Opens page `id` from a stand-in of menu page `parentId`, as its entry does.
    template <typename P>
    P* openFrom(int parentId, int id) {
        parent = openStandIn(parentId);
        g_page_focus = static_cast<uint8_t>(parentId);
        parent->openChild(id);
        return qobject_cast<P*>(Pages::open(id));
    }

    // Persists the image as para_sync does: the shadow holds what is there now.
    void persist() { ram.persistIfChanged(); }

    // One step of a key table: panel keys as letters (L, R, O for OK, B for
    // Back, M for Mode; '#' types `typed` on the open pad and confirms it),
    // then the page's focus index (-1: the page is closed), g_page_focus
    // and image words.
    struct KeyStep {
        const char* keys;
        const char* typed;
        int focus;
        int pageFocus;
        std::vector<std::pair<ImageMap::Field, uint32_t>> words;
    };
    static int keyOf(char c) {
        switch (c) {
            case 'L':
                return PanelKey::Left;
            case 'R':
                return PanelKey::Right;
            case 'O':
                return PanelKey::Ok;
            case 'B':
                return PanelKey::Back;
            case 'M':
                return PanelKey::Mode;
            default:
                return 0;
        }
    }
    // Presses `keys`; the scaler takes each request unless held.
    void keys(const char* seq, const char* typed = "") {
        for (const char* c = seq; *c; ++c) {
            if (*c == '#') {
                typeOnPad(QString::fromUtf8(typed));
            } else if (int key = keyOf(*c)) {
                press(key);
            }
            if (!holdScaler && ScalerRequest::take() != 0) ++scalerTook;
        }
    }
    void runSteps(int pageId, const std::vector<KeyStep>& steps) {
        for (size_t i = 0; i < steps.size(); ++i) {
            const KeyStep& s = steps[i];
            SCOPED_TRACE(testing::Message() << "step " << i << " keys \"" << s.keys << "\"");
            keys(s.keys, s.typed);
            auto* page = qobject_cast<Page*>(Pages::open(pageId));
            EXPECT_EQ(page ? page->focusIndex() : -1, s.focus);
            EXPECT_EQ(int(g_page_focus), s.pageFocus);
            for (const auto& w : s.words)
                EXPECT_EQ(get(w.first), w.second) << "word at " << w.first.offset;
        }
    }
    static QString labelText(QWidget* page, const char* name) {
        auto* l = page->findChild<QLabel*>(name);
        return l ? l->text() : QString("<no %1>").arg(name);
    }
    static QString noticeOf(QWidget* page) {
        auto* form = qobject_cast<FormPage*>(page);
        return form ? form->noticeText() : QString();
    }

    StandInPage* parent = nullptr;
    bool holdScaler = false;
    int scalerTook = 0;
};
