/*
 * Runs the home dialog the panel starts on. The top strip shows LED size, brightness, contrast,
 * sound state and IP address from KelRamPara and NetIdentity; image_init rebuilds a 2x2 grid for
 * windows 1 to 4 with each window's source name, signal or black status and a freeze mark.
 * syncUpdate refreshes the strip and always rebuilds the grid. Any touch, the OK key or
 * on_main_Button_clicked closes the dialog and shows the main window; the page registry knows it
 * as PageId::Home while it is open.
 */
#include "ui/lockwindow.h"

#include <QFontMetrics>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>

#include "core/global.h"
#include "core/image_map.h"
#include "core/kelrampara.h"
#include "core/net_identity.h"
#include "core/param_image.h"
#include "ui/language.h"
#include "ui/page.h"
#include "ui/page_ids.h"
#include "ui/panel_keys.h"
#include "ui/pattern_names.h"
#include "ui/sourceinfo.h"
#include "video/c331_manage.h"
#include "video/json_parse.h"

namespace {
namespace M = ImageMap;
// One tile colour per window number, indexed by window 0 to 3.
const char* const kNumberSheets[4] = {
    "background-color: #867AE9;font: 20px", "background-color: #EBA83A;font: 20px",
    "background-color: #005A8D;font: 20px", "background-color: #FF96AD;font: 20px"};

QString blackText() { return Language::pick("黑屏", "Black", "Черный", "Quay lại"); }
QString noSignalText() {
    return Language::pick("无信号", "No signal", "Нет сигнала", "Không có tín hiệu");
}
// A test pattern is on over window 1: in the image, and not refused by the
// scaler (it shows one over a single window only).
bool patternShown(const ParamImage& image) {
    const c331_manage* scaler = c331_manage::p_c331_manage;
    return image.get(M::kTestPattern) != 0 && !(scaler && scaler->pattern_refused);
}
}  // namespace

LockWindow::LockWindow(QWidget* parent) : QDialog(parent) {
    setObjectName("LockWindow");
    // close() also deletes the dialog, which unregisters it in the destructor.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(320, 240);
    setStyleSheet("QDialog{background-color: rgb(16, 16, 28);} QLabel{color: rgb(255, 255, 255);}");
    // Sits exactly over the main window it stands in for.
    if (g_mainwindow) move(g_mainwindow->geometry().topLeft());

    icon("LED", QRect(10, 8, 20, 20));
    label_led_ = new QLabel(this);
    label_led_->setGeometry(36, 8, 200, 20);
    label_led_->setStyleSheet("font: 14px;");
    label_volume_ = icon("volume_close", QRect(290, 8, 20, 20));
    icon("bright", QRect(10, 40, 20, 20));
    label_bright_ = new QLabel(this);
    label_bright_->setObjectName("label_bright");
    label_bright_->setGeometry(36, 40, 50, 20);
    label_bright_->setStyleSheet("font: 14px;");
    icon("contrast", QRect(96, 40, 20, 20));
    label_contrast_ = new QLabel(this);
    label_contrast_->setObjectName("label_contrast");
    label_contrast_->setGeometry(122, 40, 50, 20);
    label_contrast_->setStyleSheet("font: 14px;");
    icon("ip", QRect(182, 42, 16, 16));
    label_IP_ = new QLabel(this);
    label_IP_->setGeometry(202, 40, 116, 20);
    label_IP_->setStyleSheet("font: 13px;");

    // Registers as the Home page, so syncUpdate and language_changed reach it.
    Pages::setOpen(PageId::Home, this);
    para_init();
    image_init();
    ip_changed();
}

LockWindow::~LockWindow() {
    Pages::closed(PageId::Home, this);
    // Clears the global only if it still points here.
    if (g_lockwindow == this) g_lockwindow = nullptr;
}

QLabel* LockWindow::icon(const char* name, QRect geometry) {
    auto* l = new QLabel(this);
    l->setGeometry(geometry);
    l->setPixmap(QPixmap(Language::plainImage(name)));
    l->setScaledContents(true);
    return l;
}

void LockWindow::para_init() {
    ledSizeInit();
    const KelRamPara* k = KelRamPara::pInstance();
    label_bright_->setText(QString::number(k->get(M::kBrightness)));
    label_contrast_->setText(QString::number(k->get(M::kContrast)));
    volumeInit();
}

void LockWindow::ledSizeInit() {
    const KelRamPara* k = KelRamPara::pInstance();
    // Shown signed, as the tool writes them.
    int w = static_cast<int16_t>(k->get(M::kLedWidth));
    int h = static_cast<int16_t>(k->get(M::kLedHeight));
    label_led_->setText(
        Language::pick("LED屏:%1 x %2", "LED size:%1 x %2", "Размер LED:%1 x %2", "Led:%1 x %2")
            .arg(w)
            .arg(h));
}

int LockWindow::volume_check() const {
    const KelRamPara* k = KelRamPara::pInstance();
    int n = static_cast<int>(k->get(M::kSelectedWindow));
    // A selected window outside the window count falls back to window 0.
    if (n >= M::kWindowCount) n = 0;
    // Bit 0x8000 of that window's sound word decides the icon: set gives 1 (volume_open), clear
    // gives 0.
    return (k->get(M::window(n).sound) & 0x8000) ? 1 : 0;
}

void LockWindow::volumeInit() {
    label_volume_->setPixmap(
        QPixmap(Language::plainImage(volume_check() ? "volume_open" : "volume_close")));
}

void LockWindow::ip_changed() { label_IP_->setText(NetIdentity::ip()); }

void LockWindow::image_init() {
    // Deleting the frame also deletes every label built in it before, so the grid never piles up
    // on refreshes.
    delete area_;
    area_ = new QFrame(this);
    area_->setGeometry(0, 74, 320, 160);
    // Touches on the grid reach eventFilter and open the main window.
    area_->installEventFilter(this);
    QFont font = area_->font();
    font.setPixelSize(10);
    area_->setFont(font);

    const KelRamPara* k = KelRamPara::pInstance();
    const ParamImage image = k->snapshot();
    const uint32_t screen = image.get(M::kScreenState);
    for (int w = 0; w < 4; ++w) {
        // Grid place: window 3 is x0 = 155 * 1 = 155, y0 = 50 * 1 = 50, the lower right.
        int x0 = 155 * (w % 2), y0 = 50 * (w / 2);
        auto* number = new QLabel(QString::number(w + 1), area_);
        number->setGeometry(x0 + 10, y0 + 10, 40, 40);
        number->setAlignment(Qt::AlignCenter);
        number->setStyleSheet(kNumberSheets[w]);
        names_[w] = new QLabel(area_);
        names_[w]->setGeometry(x0 + 55, y0 + 13, 100, 15);
        names_[w]->setStyleSheet("color: rgb(255, 255, 255);font: 10px;");
        status_[w] = new QLabel(area_);
        status_[w]->setStyleSheet("color: rgb(255, 255, 255);font: 10px;");
        // Reset first, so windowFrozen reports false for windows skipped below.
        freeze_[w] = nullptr;
        // Window 1 always shows its input; the others need an enable word of exactly 1, else they
        // show only the closed text.
        if (w != 0 && image.get(M::window(w).enable) != 1) {
            status_[w]->setGeometry(x0 + 55, y0 + 20, 40, 15);
            status_[w]->setText(Language::pick("未开启", "Close", "Откл", "Đóng"));
            continue;
        }
        status_[w]->setGeometry(x0 + 55, y0 + 28, 100, 12);
        int isCrop = 0, cropIndex = 0;
        int source = KelRamPara::KelGetImageSource(image, w, isCrop, cropIndex);
        QString name = sourceinfo::get_source_name_by_sourceid(source);
        uint32_t width = 0, height = 0;
        const M::Timing timing = M::inputTiming(source);
        uint32_t refresh = image.get(timing.refresh);
        if (isCrop) {
            const M::CropEntry entry = M::crop(cropIndex);
            // The crop number is bits 8 to 14 of its first word plus one: 0x0200 gives 2 + 1, so
            // the name ends "_Crop3".
            int id = static_cast<int>((image.get(entry.word0) >> 8) & 0x7F) + 1;
            name += QString("_Crop%1").arg(id);
            width = image.get(entry.width);
            height = image.get(entry.height);
        } else {
            width = image.get(timing.width);
            height = image.get(timing.height);
            ALIAS_PARA alias;
            // An alias replaces the source name only if it is found, not set to "off" and not
            // empty; long names are cut with an ellipsis at 206 px.
            if (JsonParse::pInstance()->get_json_alias_para(&alias, "source", source) == 0 &&
                alias.valid != "off" && !alias.name.empty()) {
                name = QFontMetrics(names_[w]->font())
                           .elidedText(QString::fromStdString(alias.name), Qt::ElideRight, 206);
            }
        }
        names_[w]->setText(name);
        if (w == 0 && patternShown(image)) {
            // The pattern covers the whole picture: it, not the input, is what shows.
            names_[w]->setGeometry(x0 + 55, y0 + 13, 100, 27);
            names_[w]->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            names_[w]->setWordWrap(true);
            names_[w]->setText(patternShownText(static_cast<int>(image.get(M::kTestPattern))));
            continue;
        }
        QString status;
        // Screen state 1 means black over every window; otherwise a zero width, height or refresh
        // means no signal, else e.g. "1920x1080@60Hz".
        if (screen == 1)
            status = blackText();
        else if (width == 0 || height == 0 || refresh == 0)
            status = noSignalText();
        else
            status = QString("%1x%2@%3Hz").arg(width).arg(height).arg(refresh);
        uint32_t flags = image.get(M::window(w).flagsLow);
        // Bit 0 of the window's flags shows black whatever the signal.
        if (flags & 0x01) status = blackText();
        status_[w]->setText(status);
        // Screen state 2 or bit 1 of the flags puts a freeze icon on the window's number tile, at
        // its top left.
        if (screen == 2 || (flags & 0x02)) {
            freeze_[w] = new QLabel(number);
            freeze_[w]->setGeometry(0, 0, 16, 16);
            freeze_[w]->setPixmap(QPixmap(Language::plainImage("freeze")));
            freeze_[w]->setScaledContents(true);
        }
    }
    area_->show();
}

void LockWindow::syncUpdate(int) {
    KelRamPara* k = KelRamPara::pInstance();
    // A language change retranslates everything; otherwise each strip value is redrawn only when
    // it differs from its persisted value, and the sound icon every time.
    if (k->KelLanguageChanged()) {
        language_changed();
    } else {
        if (k->get(M::kLedWidth) != k->persistedValue(M::kLedWidth) ||
            k->get(M::kLedHeight) != k->persistedValue(M::kLedHeight))
            ledSizeInit();
        if (k->get(M::kBrightness) != k->persistedValue(M::kBrightness))
            label_bright_->setText(QString::number(k->get(M::kBrightness)));
        if (k->get(M::kContrast) != k->persistedValue(M::kContrast))
            label_contrast_->setText(QString::number(k->get(M::kContrast)));
        volumeInit();
    }
    // The grid and address are rebuilt on every update, whatever changed.
    image_init();
    ip_changed();
}

void LockWindow::language_changed() {
    ledSizeInit();
    image_init();
}

QString LockWindow::ledSizeText() const { return label_led_->text(); }
QString LockWindow::windowName(int w) const {
    // An index outside 0 to 3, or a label not built yet, gives an empty string.
    return w >= 0 && w < 4 && names_[w] ? names_[w]->text() : QString();
}
QString LockWindow::windowStatus(int w) const {
    return w >= 0 && w < 4 && status_[w] ? status_[w]->text() : QString();
}
bool LockWindow::windowFrozen(int w) const { return w >= 0 && w < 4 && freeze_[w]; }

// --- leaving ---

void LockWindow::on_main_Button_clicked() {
    // Only the first call acts; a touch and the OK key together would otherwise close twice.
    if (closing_) return;
    closing_ = true;
    // Focus moves to the main page and it is redrawn before it is shown, so it opens up to date.
    g_page_focus = PageId::Main;
    Pages::redraw(PageId::Main);
    if (g_mainwindow) g_mainwindow->show();
    close();
}

bool LockWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == area_ && event->type() == QEvent::MouseButtonRelease) {
        on_main_Button_clicked();
        // Handled here, so the release does not also reach the dialog's own handler.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void LockWindow::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    on_main_Button_clicked();
}

void LockWindow::keyPressEvent(QKeyEvent* event) {
    PanelKey::logPress(event->key(), "LockWindow");
    // Presses are only logged; keys act on release.
    event->accept();
}

void LockWindow::keyReleaseEvent(QKeyEvent* event) {
    event->accept();
    // Holding a key must not act again.
    if (event->isAutoRepeat()) return;
    if (event->key() == PanelKey::Ok) {
        on_main_Button_clicked();
    } else if (event->key() == PanelKey::Mode) {
        // Mode passes this dialog to openUserModePage.
        openUserModePage({this});
    }
}
