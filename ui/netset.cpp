/*
 * Shows the sending card's output ports four at a time: each shown port's link icon, and the x, y,
 * w and h area of the selected port read from fpga_manage's parameter memory. selected_ is the
 * only state; firstShown derives the group of four from it, select wraps it, and initMenu redraws
 * buttons, arrows, link icons and area values from it. The page only reads: Left and Right move
 * the selection, Ok is consumed doing nothing. g_netset points to the live page and is cleared
 * when that page is destroyed.
 */
#include "ui/netset.h"

#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <mutex>

#include "ledout/fpga_manage.h"
#include "ui/language.h"
#include "ui/page_ids.h"
#include "ui/page_registry.h"
#include "ui/panel_keys.h"

netset* g_netset = nullptr;

namespace {
const char* const kPortNormal =
    "background-color: rgb(33, 36, 53);border:1px solid #CCCCCC;border-radius:5px;";
const char* const kPortFocused =
    "background-color: rgb(33, 36, 53);border:2px solid rgb(255,171,84);border-radius:5px;";
const char* const kAreaSheet =
    "background-color: rgb(255, 255, 255);color: rgb(0, 0, 0);border:1px solid #CCCCCC;";
const char* const kAreaNames[4] = {"x_lineEdit", "y_lineEdit", "w_lineEdit", "h_lineEdit"};

// Little-endian 16-bit value: bytes 0x34, 0x12 give 0x1234.
int le16(const uint8_t* p) { return p[0] | (p[1] << 8); }
}  // namespace

netset::netset(QWidget* parent) : FormPage(PageId::NetSet, "netset", parent) {
    g_netset = this;
    left_ = addLabel(QRect(4, 58, 12, 16));
    left_->setPixmap(QPixmap(Language::plainImage("ltri")));
    right_ = addLabel(QRect(304, 58, 12, 16));
    right_->setPixmap(QPixmap(Language::plainImage("rtri")));
    for (int i = 0; i < kShown; ++i) {
        ports_[i] = addButton(qPrintable(QString("LED%1Button").arg(i + 1)),
                              QRect(20 + 72 * i, 34, 66, 66));
        // Button i means port firstShown() + i at click time: with selected_ 5, the group starts
        // at 4 and button 2 picks port 6.
        connect(ports_[i], &QPushButton::clicked, this, [this, i] { select(firstShown() + i); });
        // The link and name labels are the button's children and let mouse events through, so a
        // touch on them still clicks the port.
        portLinks_[i] = new QLabel(ports_[i]);
        portLinks_[i]->setGeometry(17, 6, 32, 32);
        portLinks_[i]->setStyleSheet("background:transparent;border:none;");
        portLinks_[i]->setAttribute(Qt::WA_TransparentForMouseEvents);
        portNames_[i] = new QLabel(ports_[i]);
        portNames_[i]->setGeometry(2, 40, 62, 22);
        portNames_[i]->setAlignment(Qt::AlignCenter);
        portNames_[i]->setStyleSheet(
            "background:transparent;border:none;color:rgb(255,255,255);"
            "font: 11px;");
        portNames_[i]->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    areaTitle_ = addLabel(QRect(20, 108, 280, 20), 13);
    for (int k = 0; k < 4; ++k) {
        // k 0-3 is x, y, w, h; odd k goes right and k 2-3 go to the second row, e.g. h lands at x
        // 166, y 170.
        const int x = k % 2 ? 166 : 20;
        const int y = k < 2 ? 134 : 170;
        areaNames_[k] = addLabel(QRect(x, y, 24, 28), 13, Qt::AlignCenter);
        areaNames_[k]->setText(QString("xywh"[k]).toUpper());
        areaValues_[k] = addLabel(QRect(x + 28, y, 100, 28), 13, Qt::AlignCenter);
        areaValues_[k]->setObjectName(kAreaNames[k]);
        areaValues_[k]->setStyleSheet(kAreaSheet);
    }
    notice_->hide();
    language_changed();
    initMenu();
}

netset::~netset() {
    if (g_netset == this) g_netset = nullptr;
}

void netset::language_changed() {
    setTitle(Language::pick("网口输出", "Port output", "Настройка LAN", "Cài đặt cổng MẠNG"));
    initMenu();
}

netset::Area netset::wlan_para_get(unsigned short port) {
    int at[4];
    // The four byte offsets of this port's area fields within the parameter memory.
    fpga_manage::get_eth_param_addr(port, &at[0], &at[1], &at[2], &at[3]);
    fpga_manage* fpga = fpga_manage::pInstance();
    // images_mutex is held across all four reads of the shared buffer.
    std::lock_guard<std::recursive_mutex> lock(fpga->images_mutex);
    const uint8_t* para = fpga->MCU_RAM_PARA_func[0];
    return {le16(para + at[0]), le16(para + at[1]), le16(para + at[2]), le16(para + at[3])};
}

void netset::initWlan() {
    // One bit per port, bit n for port n; a set bit shows the online icon.
    const uint16_t links = fpga_manage::pInstance()->get_wlan_state();
    for (int i = 0; i < kShown; ++i) {
        const int port = firstShown() + i;
        portLinks_[i]->setPixmap(
            QPixmap(Language::plainImage(links & (1u << port) ? "online_up" : "offline_up")));
    }
}

void netset::initMenu() {
    const int first = firstShown();
    for (int i = 0; i < kShown; ++i) {
        const int port = first + i;
        // On the last group, buttons beyond the card's port count are hidden.
        ports_[i]->setVisible(port < fpga_manage::kPorts);
        const QString name = Language::current() == Language::Chinese
                                 ? QString::fromUtf8("网口LED%1").arg(port + 1)
                                 : QString("LED%1").arg(port + 1);
        portNames_[i]->setText(name);
        ports_[i]->setStyleSheet(port == selected_ ? kPortFocused : kPortNormal);
    }
    // The arrows appear only when ports exist before or after the shown group.
    left_->setVisible(first > 0);
    right_->setVisible(first + kShown < fpga_manage::kPorts);
    initWlan();
    // The area always follows the selected port, whichever group is shown.
    const Area a = wlan_para_get(static_cast<unsigned short>(selected_));
    const int values[4] = {a.x, a.y, a.w, a.h};
    for (int k = 0; k < 4; ++k) areaValues_[k]->setText(QString::number(values[k]));
    areaTitle_->setText(
        Language::pick("网口LED%1 带载区域", "LED%1 area", "Область LED%1", "Vùng LED%1")
            .arg(selected_ + 1));
}

QString netset::areaText() const {
    QStringList parts;
    for (QLabel* v : areaValues_) parts << v->text();
    return parts.join(",");
}

void netset::select(int port) {
    // C++ % keeps the sign, hence the added kPorts: -1 becomes kPorts - 1 and kPorts becomes 0, so
    // Left and Right wrap around.
    selected_ = ((port % fpga_manage::kPorts) + fpga_manage::kPorts) % fpga_manage::kPorts;
    initMenu();
}

void netset::syncUpdate(int code) {
    FormPage::syncUpdate(code);
    initMenu();  // links and areas follow the sending card
}

bool netset::handleKey(int key) {
    switch (key) {
        case PanelKey::Left:
            select(selected_ - 1);
            return true;
        case PanelKey::Right:
            select(selected_ + 1);
            return true;
        case PanelKey::Ok:
            return true;  // nothing to change here
        default:
            return false;
    }
}

int netset::parentPageId() const { return PageId::OutputSet; }

void netset::redrawParent() { Pages::redraw(PageId::OutputSet); }

QVector<int> netset::modeAlsoCloses() const { return {PageId::Option}; }

// Lets the page registry build this page on demand.
void registerNetSetPage() {
    Pages::registerFactory(PageId::NetSet,
                           [](QWidget* parent) -> QWidget* { return new netset(parent); });
}
