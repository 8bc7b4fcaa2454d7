// How quickly the panel follows: from a key release to the repaint of the
// page, beside repainting one label; from a window's source changed over TCP
// (with the apply register) to the home screen showing it, beside one plain
// TCP read; from OK on the test-pattern page to the simulated scaler holding
// the pattern, beside the same pattern written into the image directly; from
// the key that steps a picture value on its page to the scaler manager
// having applied it, beside the key-to-repaint above.
// Offscreen, in this process, over the simulated board.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>

#include "bench/local_link.h"
#include "core/image_map.h"
#include "core/kelrampara.h"
#include "core/scaler_request.h"
#include "core/syncupdate.h"
#include "core/timed_duties.h"
#include "hal/board.h"
#include "hal/chips/c331_regs.h"
#include "hal/sim/sim_board.h"
#include "tools/kelctl/client.h"
#include "ui/lcd_touch.h"
#include "ui/lockwindow.h"
#include "ui/mainwindow.h"
#include "ui/page.h"
#include "ui/page_ids.h"
#include "ui/page_refresh.h"
#include "ui/page_registry.h"
#include "ui/panel_keys.h"
#include "ui/panel_pages.h"
#include "ui/quality.h"
#include "ui/scaler_write.h"
#include "ui/test_chart.h"
#include "video/c331_manage.h"
#include "video/test_patterns.h"

namespace {
namespace M = ImageMap;

// Counts the paints of one widget.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

struct Panel {
    LocalLink link;
    MainWindow* main = nullptr;
    LockWindow* home = nullptr;
    kelctl::Client client;
    Panel() {
        KelRamPara::pInstance();
        QObject::connect(KelRamPara::pInstance(), &KelRamPara::sig_update_para,
                         SyncUpdate::pInstance(), &SyncUpdate::para_sync, Qt::QueuedConnection);
        c331_manage::pInstance()->initialize();  // its thread applies and signals
        TimedDuties::start();
        installPageRefresh();
        main = new MainWindow();
        g_mainwindow = main;
        main->show();
        client.connect("127.0.0.1", link.port(), 2000);
        client.setTimeout(5000);
    }
};

Panel& panel() {
    static Panel p;
    return p;
}

// The answer that ended the wait: asked again, a condition on a chip that
// is being programmed meanwhile may well say otherwise.
bool waitFor(const std::function<bool()>& done, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    for (;;) {
        if (done()) return true;
        if (t.elapsed() >= ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

void BM_LabelRepaint_Reference(benchmark::State& state) {
    Panel& p = panel();
    QLabel label(p.main);
    label.setGeometry(10, 10, 100, 20);
    label.show();
    PaintCounter counter;
    label.installEventFilter(&counter);
    int n = 0;
    for (auto _ : state) {
        int before = counter.paints;
        label.setText(QString::number(++n));
        waitFor([&] { return counter.paints > before; });
    }
}
BENCHMARK(BM_LabelRepaint_Reference)->Unit(benchmark::kMicrosecond);

void BM_KeyReleaseToRepaint(benchmark::State& state) {
    Panel& p = panel();
    g_page_focus = 1;
    QWidget* buttons[6];
    const char* names[] = {"machinestate", "inputchoose", "custommode",
                           "option",       "Button_lock", "tools"};
    PaintCounter counters[6];
    for (int i = 0; i < 6; ++i) {
        buttons[i] = p.main->findChild<QWidget*>(names[i]);
        buttons[i]->installEventFilter(&counters[i]);
    }
    for (auto _ : state) {
        int next = (p.main->focusIndex() + 1) % 6;
        int before = counters[next].paints;
        lcd_touch::deliverKey(PanelKey::Right);
        waitFor([&] { return counters[next].paints > before; });
    }
    for (int i = 0; i < 6; ++i) buttons[i]->removeEventFilter(&counters[i]);
}
BENCHMARK(BM_KeyReleaseToRepaint)->Unit(benchmark::kMicrosecond);

void BM_TcpRead_Reference(benchmark::State& state) {
    Panel& p = panel();
    std::vector<uint8_t> data;
    for (auto _ : state) p.client.readRam(M::kLedWidth.offset, 2, data);
}
BENCHMARK(BM_TcpRead_Reference)->Unit(benchmark::kMicrosecond);

void BM_TcpSourceChangeToHomeScreen(benchmark::State& state) {
    Panel& p = panel();
    if (!p.home) {
        p.home = new LockWindow();
        p.home->show();
    }
    g_page_focus = 0;
    uint8_t source = 1;
    const int address = M::window(0).source.offset;
    for (auto _ : state) {
        source ^= 1;  // DVI and HDMI1 by turns
        const QString expected = source ? "HDMI1" : "DVI";
        p.client.writeRam(static_cast<uint32_t>(address), {source, 0});
        p.client.writeRegister(11, 2, 2);
        if (!waitFor([&] { return p.home->windowName(0) == expected; })) {
            state.SkipWithError("the home screen did not follow");
            break;
        }
    }
}
BENCHMARK(BM_TcpSourceChangeToHomeScreen)->Unit(benchmark::kMillisecond);

// The generator pattern the simulated scaler's first output channel shows
// (its program + 1, 0: none), read from one snapshot of its registers; -1
// while writes are held for the next apply (the output still shows the old
// settings, the registers are half the new ones).
int chipPattern() {
    auto* board = dynamic_cast<hal::sim::SimBoard*>(&hal::board());
    if (!board) return -1;
    const hal::sim::C331Model::Snapshot chip = board->c331().snapshot();
    if (chip.value(c331reg::kRtct) == 2) return -1;
    if (!(chip.value(c331reg::kPatternEnable) & 1)) return 0;
    return static_cast<int>(chip.value(c331reg::kPatternIndex)) + 1;
}

// The scaler running over one window on a 1920 x 1080 screen: a test
// pattern needs a single window.
bool scalerReady() {
    static bool ready = [] {
        auto running = [] {
            return c331_manage::pInstance()->start_state.load() >= c331_manage::kRunning;
        };
        if (!waitFor(running)) return false;
        KelRamPara::pInstance()->edit([](ParamImage& image) {
            image.set(ImageMap::kLedWidth, 1920);
            image.set(ImageMap::kLedHeight, 1080);
            for (int w = 0; w < ImageMap::kWindowCount; ++w) {
                image.set(ImageMap::window(w).enable, w == 0);
                image.set(ImageMap::window(w).width, 1920);
                image.set(ImageMap::window(w).height, 1080);
            }
        });
        ScalerRequest::raise(2);  // programmed again from the image
        return waitFor([&] {
            return running() && c331_manage::pInstance()->L.winCount == 1 &&
                   KelRamPara::pInstance()->appliedValue(ImageMap::kLedWidth) == 1920;
        });
    }();
    return ready;
}

void BM_PatternWrittenToScaler_Reference(benchmark::State& state) {
    panel();
    if (!scalerReady()) {
        state.SkipWithError("the scaler did not start");
        return;
    }
    int pattern = 2;
    for (auto _ : state) {
        pattern = pattern == 2 ? 3 : 2;
        writeForScaler(
            [pattern](ParamImage& image) { image.set(ImageMap::kTestPattern, pattern); });
        if (!waitFor([&] { return chipPattern() == TestPatterns::generatorPattern(pattern); })) {
            state.SkipWithError("the scaler did not take the pattern");
            break;
        }
    }
}
BENCHMARK(BM_PatternWrittenToScaler_Reference)->Unit(benchmark::kMicrosecond);

void BM_TestChartOkToScaler(benchmark::State& state) {
    Panel& p = panel();
    if (!scalerReady()) {
        state.SkipWithError("the scaler did not start");
        return;
    }
    registerPanelPages();
    if (!showPage(PageId::TestChart, p.main) || !g_test_chart) {
        state.SkipWithError("no test-pattern page");
        return;
    }
    lcd_touch::deliverKey(PanelKey::Right);  // the second pattern
    int pattern = 2;
    for (auto _ : state) {
        state.PauseTiming();
        // The other of patterns 2 and 3 gets the focus.
        lcd_touch::deliverKey(pattern == 2 ? PanelKey::Right : PanelKey::Left);
        pattern = pattern == 2 ? 3 : 2;
        // The focus frame is repainted here, not in the timed part.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        state.ResumeTiming();
        lcd_touch::deliverKey(PanelKey::Ok);
        if (!waitFor([&] { return chipPattern() == TestPatterns::generatorPattern(pattern); })) {
            state.SkipWithError("the scaler did not take the pattern");
            break;
        }
    }
    lcd_touch::deliverKey(PanelKey::Back);
}
BENCHMARK(BM_TestChartOkToScaler)->Unit(benchmark::kMicrosecond);
// The quality page with its brightness being changed: each Right or Left
// is written into the image with the update request; the time runs until
// the scaler manager's thread holds the new value as applied.
void BM_PageKeyToScalerApplied(benchmark::State& state) {
    Panel& p = panel();
    registerSettingsPages();
    if (!Pages::open(PageId::Quality)) showPage(PageId::Quality, p.main);
    auto* page = qobject_cast<quality*>(Pages::open(PageId::Quality));
    if (!page) {
        state.SkipWithError("the quality page is not built");
        return;
    }
    if (!page->editing()) lcd_touch::deliverKey(PanelKey::Ok);  // brightness
    KelRamPara* ram = KelRamPara::pInstance();
    for (auto _ : state) {
        const int now = page->shownValue(quality::Brightness);
        const bool up = now < 50;
        lcd_touch::deliverKey(up ? PanelKey::Right : PanelKey::Left);
        const uint32_t expected = static_cast<uint32_t>(now + (up ? 1 : -1));
        if (!waitFor([&] { return ram->appliedValue(M::kBrightness) == expected; })) {
            state.SkipWithError("the scaler did not apply the step");
            break;
        }
    }
}
BENCHMARK(BM_PageKeyToScalerApplied)->Unit(benchmark::kMicrosecond);
}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
