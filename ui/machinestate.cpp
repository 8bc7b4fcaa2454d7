/*
 * Shows the device information page: serial number, software, MCU and FPGA versions, an online
 * icon per input source and a link icon per output port. The constructor builds every label, then
 * fills texts, port states, versions and sources in that order. Versions come from NetIdentity and
 * from FPGA registers 28 to 31, port links from the bits of get_wlan_state, and source icons from
 * sourceinfo. syncUpdate refreshes the sources on every update and the ports only when the port
 * state changes; Back and the parent page both lead to the main page.
 */
#include "ui/machinestate.h"

#include <QLabel>
#include <QPixmap>
#include <QPushButton>

#include "core/global.h"
#include "core/log_msg.h"
#include "core/net_identity.h"
#include "ledout/fpga_manage.h"
#include "ui/language.h"
#include "ui/page_ids.h"
#include "ui/page_registry.h"
#include "ui/panel_keys.h"
#include "ui/sourceinfo.h"

namespace {

const char* const kTextSheet = "color: rgb(255, 255, 255);font: 12px;";
const char* const kPortSheet = "color: rgb(255, 255, 255);font: 10px";
const char* const kPortBox = "background-color: rgb(33, 36, 53);";

// Makes a child label with geometry, style sheet and object name set; the name lets styles and
// lookups find it.
QLabel* label(QWidget* parent, const QRect& r, const char* sheet, const char* name) {
    auto* l = new QLabel(parent);
    l->setGeometry(r);
    l->setStyleSheet(sheet);
    l->setObjectName(name);
    return l;
}

// Low byte as two upper-case hex digits: 7 gives "07", 0x1A3 gives "A3".
QString hex2(unsigned v) { return QString("%1").arg(v & 0xFF, 2, 16, QChar('0')).toUpper(); }

}  // namespace

MachineState::MachineState(QWidget* parent) : Page(PageId::MachineState, "MachineState", parent) {
    auto* icon = label(this, QRect(8, 6, 24, 24), "", "label_icon");
    icon->setPixmap(QPixmap(Language::image("version_state")));
    title_ =
        label(this, QRect(36, 6, 200, 24), "color: rgb(255, 255, 255);font: 16px;", "label_title");
    serial_ = label(this, QRect(12, 36, 300, 18), kTextSheet, "label_sn");
    software_ = label(this, QRect(12, 56, 300, 18), kTextSheet, "label_software");
    mcu_ = label(this, QRect(12, 76, 300, 18), kTextSheet, "label_mcu");
    fpga_ = label(this, QRect(12, 96, 300, 18), kTextSheet, "label_fpga");

    auto* inputIcon = label(this, QRect(12, 124, 20, 20), "", "label_input_icon");
    inputIcon->setPixmap(QPixmap(Language::plainImage("input_state")));
    inputsTitle_ = label(this, QRect(36, 124, 120, 20), kTextSheet, "label_inputs");
    // One icon per source, 36 px apart: source 2 sits at x = 222.
    for (int s = 0; s < sourceinfo::kSourceCount; ++s)
        sources_.push_back(label(this, QRect(150 + 36 * s, 122, 24, 24), "",
                                 qPrintable(QString("label_source_%1").arg(s))));

    auto* outputIcon = label(this, QRect(12, 160, 20, 20), "", "label_output_icon");
    outputIcon->setPixmap(QPixmap(Language::plainImage("output_state")));
    outputsTitle_ = label(this, QRect(36, 160, 110, 20), kTextSheet, "label_outputs");
    // Each port is a 24x28 box holding its number (from 1) above a 10x10 state dot; boxes are 27
    // px apart.
    for (int p = 0; p < fpga_manage::kPorts; ++p) {
        auto* box = label(this, QRect(150 + 27 * p, 156, 24, 28), kPortBox, "port_box");
        portNumbers_.push_back(label(box, QRect(0, 1, 24, 12), kPortSheet,
                                     qPrintable(QString("label_port_%1").arg(p))));
        portNumbers_.back()->setAlignment(Qt::AlignCenter);
        portNumbers_.back()->setText(QString("%1").arg(p + 1));
        portStates_.push_back(label(box, QRect(7, 15, 10, 10), "", "port_state"));
    }

    auto* back = new QPushButton(this);
    back->setObjectName("Button_back");
    back->setGeometry(252, 212, 64, 24);
    back->setFlat(true);
    back->setStyleSheet("border: none;");
    back->setIcon(QPixmap(Language::plainImage("back_return")));
    back->setIconSize(QSize(60, 16));
    back->setFocusPolicy(Qt::NoFocus);
    // Back uses the page's back slot; with NoFocus the button never takes focus.
    connect(back, &QPushButton::clicked, this, &MachineState::on_Button_back_clicked);

    language_changed();
    initWlan();
    version_changed();
    source_check();
}

void MachineState::version_changed() {
    const QString sn = NetIdentity::current().barcode;
    // With no barcode the line stays empty rather than showing a bare "SN: ".
    serial_->setText(sn.isEmpty() ? QString() : "SN: " + sn);
    // The application's own version, as the upgrade compares it.
    software_->setText(QString("%1: %2.%3.%4  %5.%6.%7")
                           .arg(Language::pick("软件", "Software", "ПО", "Phần mềm"))
                           .arg(11, 2, 10, QChar('0'))
                           .arg(2, 2, 10, QChar('0'))
                           .arg(0, 2, 10, QChar('0'))
                           .arg(0x2024, 0, 16)
                           .arg(hex2(7))
                           .arg(hex2(0x28)));
    // 17 is 0x11, so this reads "MCU: 11.00".
    mcu_->setText("MCU: " + hex2(17) + "." + hex2(0));
    fpga_manage* f = fpga_manage::pInstance();
    const auto* regs = f->MCU_REG_func[0];
    fpga_->setText(QString("FPGA: %1.%2.%3.%4")
                       .arg(hex2(regs[28]), hex2(regs[29]), hex2(regs[30]))
                       .arg(regs[31] + 0x2000, 0, 16));
}

void MachineState::source_check() {
    // Each source's icon shows whether that source is online.
    for (int s = 0; s < sources_.size(); ++s) sourceinfo::set_sourceonline_pixmap(sources_[s], s);
}

void MachineState::initWlan() {
    const uint16_t links = fpga_manage::pInstance()->get_wlan_state();
    for (int p = 0; p < portStates_.size(); ++p)
        portStates_[p]->setPixmap(
            QPixmap(Language::plainImage(links & (1u << p) ? "online" : "offline")));
}

void MachineState::syncUpdate(int code) {
    Page::syncUpdate(code);
    source_check();
    // Port icons are redrawn only on a port state change, and only when the FPGA manager exists.
    if (code == kPortStateChanged && fpga_manage::p_fpga_manage) initWlan();
}

void MachineState::language_changed() {
    title_->setText(Language::pick("设备信息", "Devices", "Устроство", "Thiết bị"));
    inputsTitle_->setText(Language::pick("输入信号", "Inputs", "Входы", "Đầu vào"));
    outputsTitle_->setText(Language::pick("输出网口", "Outputs", "Выходы", "Đầu ra"));
    // The software line carries a translated word, so versions are rebuilt too.
    version_changed();
}

int MachineState::parentPageId() const { return PageId::Main; }

// Redraws the main page it returns to.
void MachineState::redrawParent() { Pages::redraw(PageId::Main); }

bool MachineState::handleKey(int key) {
    // Other keys return false and are left to the caller.
    if (key != PanelKey::Ok) return false;
    // Nothing to act on here.
    writeLogMsg(3, "MachineState: OK");
    return true;
}

void registerMachineStatePage() {
    Pages::registerFactory(PageId::MachineState,
                           [](QWidget* parent) -> QWidget* { return new MachineState(parent); });
}
