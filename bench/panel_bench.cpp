// How quickly the panel follows: from a key release to the repaint of the
// page, beside repainting one label; from a window's source changed over TCP
// (with the apply register) to the home screen showing it, beside one plain
// TCP read; from the key that steps a picture value on its page to the
// scaler manager having applied it, beside the key-to-repaint above.
// Offscreen, in this process, over the simulated board.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>

#include "bench/local_link.h"
#include "core/image_map.h"
#include "core/kelrampara.h"
#include "core/syncupdate.h"
#include "core/timed_duties.h"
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
#include "video/c331_manage.h"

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

bool waitFor(const std::function<bool()>& done, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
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
