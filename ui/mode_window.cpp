/*
 * Draws the sixteen user-mode slots as a 4 x 4 grid, each a styled frame with a number badge and a
 * flat button laid over it, and a click on a button emits slotClicked with its 0-based slot.
 * rebuild reads the current mode and every slot's saved flag from the KelRamPara image, restyles
 * the frames, recreates their icon and "using" labels and outlines the focused button. saved_
 * keeps the flags from the last rebuild, so restoreSheet can return a frame from the green touched
 * sheet to its saved or empty sheet; before any rebuild it holds all false.
 */
#include "ui/mode_window.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPixmap>

#include "core/image_map.h"
#include "core/kelrampara.h"
#include "ui/language.h"

namespace {
const char* const kSavedSheet = "background-color: #212435;border-radius:5px;";
const char* const kEmptySheet = "background-color: #B2B2B2;border-radius:5px;";
const char* const kTouchedSheet = "background-color: #00D65B;border-radius:5px;";
const char* const kFocusedButton =
    "background-color:transparent;border-radius:5px;border:2px solid rgb(255,171,84);";
const char* const kPlainButton = "background-color:transparent;";
}  // namespace

ModeWindow::ModeWindow(QWidget* parent) : QWidget(parent) {
    setObjectName("widget_mode");
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        "#widget_mode{background-color: rgb(255, 255, 255);border:1px groove "
        "gray;border-radius:1px;}");
    setGeometry(11, 6, 270, 230);
    title_ = new QLabel(this);
    title_->setGeometry(10, 5, 210, 28);
    title_->setStyleSheet("background-color: rgb(255, 255, 255);");
    QFont font = title_->font();
    font.setPointSize(9);
    title_->setFont(font);
    saved_.fill(false, kSlots);
    for (int i = 0; i < kSlots; ++i) {
        // Column and row of the slot: slot 5 gives c = 1 and r = 1, so its frame, badge and button
        // sit at x 78, y 78.
        int c = i % 4, r = i / 4;
        auto* frame = new QWidget(this);
        frame->setAttribute(Qt::WA_StyledBackground);
        frame->setGeometry(15 + 63 * c, 33 + 45 * r, 50, 40);
        // The badge is a sibling of the frame, not its child, so the child deletion in rebuild
        // leaves it standing.
        auto* number = new QLabel(QString::number(i + 1), this);
        number->setGeometry(15 + 63 * c, 33 + 45 * r, 12, 12);
        number->setAlignment(Qt::AlignCenter);
        number->setStyleSheet(
            "background-color: #4777FF;color: #FFFFFF;border-radius:3px;font: 7px;");
        // The button covers the whole frame so a touch anywhere on the slot reaches it.
        auto* button = new QPushButton(this);
        button->setObjectName(QString::number(i));
        button->setGeometry(15 + 63 * c, 33 + 45 * r, 50, 40);
        button->setFocusPolicy(Qt::NoFocus);
        button->setFlat(true);
        connect(button, &QPushButton::clicked, this, [this, i] { emit slotClicked(i); });
        frames_.push_back(frame);
        buttons_.push_back(button);
    }
}

QString ModeWindow::title() const { return title_->text(); }

void ModeWindow::rebuild(State state, int modeIndex) {
    const KelRamPara* image = KelRamPara::pInstance();
    // Only the low byte counts; it is 1-based, with 0 meaning no mode in use, e.g. 3 marks slot
    // index 2 as in use.
    int current = static_cast<int>(image->get(ImageMap::kCurrentMode) & 0xFF);
    // Values above the slot count are treated as no mode in use.
    if (current > kSlots) current = 0;
    title_->setText(state == State::Call ? Language::pick("用户模式调用", "User mode invocation",
                                                          "Загрузка настроек", "Điều chỉnh chế độ")
                                         : Language::pick("用户模式保存", "User mode save",
                                                          "Сохранение настроек", "Chế độ lưu"));
    for (int i = 0; i < kSlots; ++i) {
        QWidget* frame = frames_[i];
        // Removes the icon and label the previous rebuild put in this frame, so repeated rebuilds
        // never stack them.
        for (QObject* child : frame->children()) delete child;
        saved_[i] = image->KelUserModeSaved(i) != 0;
        frame->setStyleSheet(saved_[i] ? kSavedSheet : kEmptySheet);
        auto* icon = new QLabel(frame);
        bool inUse = current == i + 1;
        // The icon moves up from y 12 to y 7 to leave room for the "using" label at y 23.
        icon->setGeometry(17, inUse ? 7 : 12, 16, 16);
        icon->setPixmap(QPixmap(Language::plainImage(saved_[i] ? "mode_exist" : "mode_blank")));
        icon->setScaledContents(true);
        icon->show();
        if (inUse) {
            auto* using_ =
                new QLabel(Language::pick("使用中", "Using", "Использовать", "sử dụng"), frame);
            using_->setGeometry(7, 23, 36, 17);
            using_->setAlignment(Qt::AlignCenter);
            using_->setStyleSheet("color: rgb(255, 255, 255); font: 7px;");
            // A long word may use the whole frame and a smaller size, never be cut.
            int px = 7;
            QFont f = using_->font();
            f.setPixelSize(px);
            // Shrinks one pixel at a time from 7 px, stopping at 5 px, while the text is wider
            // than the 36 px label.
            while (px > 5 && QFontMetrics(f).horizontalAdvance(using_->text()) > 36)
                f.setPixelSize(--px);
            // Still too wide at 5 px: the label widens to 48 px, almost the frame's full 50 px.
            if (QFontMetrics(f).horizontalAdvance(using_->text()) > 36)
                using_->setGeometry(1, 23, 48, 17);
            // The size must also go into the sheet, whose font rule would otherwise keep 7 px.
            if (px != 7)
                using_->setStyleSheet(QString("color: rgb(255, 255, 255); font: %1px;").arg(px));
            using_->show();
        }
        // When calling, only a saved slot can carry the orange outline; when saving, an empty slot
        // can too.
        bool focused = i == modeIndex && (saved_[i] || state == State::Save);
        buttons_[i]->setStyleSheet(focused ? kFocusedButton : kPlainButton);
        // Keeps the button above the frame and badge so touches land on it.
        buttons_[i]->raise();
    }
}

void ModeWindow::markTouched(int slot) {
    // slotFrame returns null for a slot outside 0-15, so such a slot is ignored.
    if (QWidget* frame = slotFrame(slot)) frame->setStyleSheet(kTouchedSheet);
}

void ModeWindow::restoreSheet(int slot) {
    // The same null check keeps saved_ from being indexed out of range.
    if (QWidget* frame = slotFrame(slot))
        frame->setStyleSheet(saved_[slot] ? kSavedSheet : kEmptySheet);
}
