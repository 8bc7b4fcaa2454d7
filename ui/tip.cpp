/*
 * Pop-up notice dialog: tip_create rebuilds the content for a type, tip_show displays it and sets
 * g_tip_flag, and tip_outtime_deal hides it once kShowTicks have passed. The calls must come in
 * that order, with create succeeding before show, as showNotice does. Type 1 shows a check-mark
 * image; types 3–5 show text whose font shrinks until every word fits.
 */
#include "ui/tip.h"

#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QRegularExpression>
#include <algorithm>

#include "core/global.h"
#include "core/timed_duties.h"
#include "core/utils.h"
#include "ui/language.h"
#include "ui/ui_globals.h"

namespace {
const char* const kFrameSheet = "background-color:rgb(136, 138, 133);";

// Text exists for types 3, 4 and 5 only; any other type gives an empty string.
QString noticeText(int type) {
    switch (type) {
        case 3:
            return Language::pick("U盘已接入\n请稍候…", "USB driver is connected,please wait...",
                                  "Драйвер USB подключен,\nпожалуйста,подождите...",
                                  "Usb đã truy cập\nxin vui lòng chờ …");
        case 4:
            return Language::pick("U盘已拔出", "USB drive is unplugged.",
                                  "USB-накопитель отключен \nот сети.", "USB Thì không kết nối.");
        case 5:
            return Language::pick("正在读取中，请稍候…", "Reading the data,pls wait",
                                  "Прочитайте данные,\nпожалуйста,подождите",
                                  "Đang đọc,xin vui lòng chờ …");
        default:
            return QString();
    }
}
}  // namespace

TIP::TIP(QWidget* parent) : QDialog(parent) {
    setObjectName("TIP");
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    resize(160, 120);
    setModal(true);
}

bool TIP::tip_create(int type) {
    // Only types 1, 3, 4 and 5 are built; any other leaves the previous notice untouched.
    if (type != 1 && type != 3 && type != 4 && type != 5) return false;
    // Deleting the frame also deletes its child label, so label_ is reset with it.
    delete frame_;
    frame_ = nullptr;
    label_ = nullptr;
    type_ = type;
    // The notice is placed relative to the parent's top-left corner, or the origin without a
    // parent.
    QPoint origin = parentWidget() ? parentWidget()->geometry().topLeft() : QPoint();
    if (type == 1) {
        setGeometry(QRect(origin + QPoint(100, 60), QSize(120, 120)));
        frame_ = new QFrame(this);
        frame_->setGeometry(0, 0, 120, 120);
        frame_->setStyleSheet(kFrameSheet);
        auto* check = new QLabel(frame_);
        check->setGeometry(20, 20, 80, 80);
        check->setPixmap(QPixmap(Language::plainImage("check_180")));
        check->setScaledContents(true);
    } else {
        setGeometry(QRect(origin + QPoint(50, 60), QSize(220, 120)));
        frame_ = new QFrame(this);
        frame_->setGeometry(0, 0, 220, 120);
        frame_->setStyleSheet(kFrameSheet);
        label_ = new QLabel(noticeText(type), frame_);
        label_->setGeometry(5, 5, 200, 100);
        label_->setStyleSheet("font: 15px");
        // Lines wrap at spaces; a run without one that is too long for the frame
        // is set smaller rather than cut.
        QFont font = label_->font();
        // Tries 15 px down to 11 px. Each pass measures the widest whitespace-separated run and,
        // if it exceeds 196, sets the sheet one pixel smaller; a run still too wide at 11 px
        // leaves the sheet at 10 px.
        for (int px = 15; px > 10; --px) {
            font.setPixelSize(px);
            QFontMetrics metrics(font);
            int widest = 0;
            for (const QString& run : label_->text().split(QRegularExpression("\\s+")))
                widest = std::max(widest, metrics.horizontalAdvance(run));
            if (widest <= 196) break;
            label_->setStyleSheet(QString("font: %1px").arg(px - 1));
        }
        label_->setAlignment(Qt::AlignCenter);
        label_->setWordWrap(true);
    }
    frame_->show();
    return true;
}

void TIP::tip_show() {
    // g_tip_flag makes the tick call tip_outtime_deal; the time is measured from shownAt_.
    shownAt_ = G_timeTicks.load();
    g_tip_flag = 1;
    TimedDuties::armTip();
    show();
    raise();
}

void TIP::tip_outtime_deal() {
    // Stays on screen until 300 ticks have passed since tip_show.
    if (Utils::getTimeSpace(shownAt_) < kShowTicks) return;
    hide();
    g_tip_flag = 0;
    debugPrint("\n tip over! ");
}

// Type 1 has no label, so its text is empty.
QString TIP::text() const { return label_ ? label_->text() : QString(); }

void showNotice(int type) {
    // Nothing is shown when the dialog does not exist or the type is refused.
    if (g_tip && g_tip->tip_create(type)) g_tip->tip_show();
}
