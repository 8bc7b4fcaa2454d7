/*
 * Shows the serial link's fixed settings (baud rate, data bits and stop bits) as three caption and
 * value rows that nothing on the page can change. The constructor lays out the rows and publishes
 * itself in g_linkcom, language_changed retitles the page and the captions, and the registered
 * factory builds it under PageId::LinkCom.
 */
#include "ui/linkcom.h"

#include <QLabel>

#include "core/log_msg.h"
#include "ui/language.h"
#include "ui/page_ids.h"
#include "ui/page_registry.h"
#include "ui/panel_keys.h"

linkcom* g_linkcom = nullptr;

linkcom::linkcom(QWidget* parent) : FormPage(PageId::LinkCom, "linkcom", parent) {
    g_linkcom = this;
    const char* const values[3] = {"115200", "8", "1"};
    // Rows sit 44 px apart: row 2 starts at y = 50 + 88 = 138.
    for (int i = 0; i < 3; ++i) {
        captions_[i] = addLabel(QRect(20, 50 + 44 * i, 160, 32), 13);
        values_[i] = addLabel(QRect(190, 50 + 44 * i, 110, 32), 13, Qt::AlignCenter);
        values_[i]->setObjectName(QString("label_value%1").arg(i + 1));
        values_[i]->setStyleSheet(
            "color: rgb(255, 255, 255);background-color: rgb(33, 36, 53);border:1px solid "
            "#CCCCCC;border-radius:5px;");
        values_[i]->setText(values[i]);
    }
    // The page never reports anything, so the notice line stays hidden.
    notice_->hide();
    language_changed();
}

linkcom::~linkcom() {
    // Clears the global only if it still points here, so a newer instance stays published.
    if (g_linkcom == this) g_linkcom = nullptr;
}

void linkcom::language_changed() {
    setTitle(Language::pick("串口连接", "Serial port", "COM-порт", "Cài đặt cổng nối tiếp"));
    captions_[0]->setText(
        Language::pick("波特率", "Baud rate", "Скорость передачи", "Tốc độ truyền"));
    captions_[1]->setText(Language::pick("数据位", "Data bits", "Биты данных", "Bit dữ liệ"));
    captions_[2]->setText(Language::pick("停止位", "Stop bit", "Бит остановки", "Dừng bit"));
}

bool linkcom::handleKey(int key) {
    // Left, Right and OK are taken and only logged; every other key returns false and is left to
    // the caller.
    if (key != PanelKey::Left && key != PanelKey::Right && key != PanelKey::Ok) return false;
    writeLogMsg(3, QString("linkcom: %1").arg(PanelKey::name(key)));  // nothing to change here
    return true;
}

int linkcom::parentPageId() const { return PageId::Option; }

QVector<int> linkcom::modeAlsoCloses() const { return {PageId::Option}; }

void registerLinkComPage() {
    Pages::registerFactory(PageId::LinkCom,
                           [](QWidget* parent) -> QWidget* { return new linkcom(parent); });
}
