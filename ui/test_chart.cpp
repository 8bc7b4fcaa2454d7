/*
 * Test pattern page: a four-column grid of pattern buttons with captions, a message line and a
 * Close entry, all in the focus ring. Choosing a pattern clears the message, records the number in
 * awaited_ and writes kTestPattern through writeForScaler. Each syncUpdate then waits until the
 * applied value equals awaited_ and, if the scaler reports pattern_refused, shows why. Close and
 * Back write 0 and then leave; the Mode key leaves without a write.
 */
#include "ui/test_chart.h"

#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVariant>

#include "core/image_map.h"
#include "core/kelrampara.h"
#include "ui/language.h"
#include "ui/page_ids.h"
#include "ui/page_registry.h"
#include "ui/panel_keys.h"
#include "ui/pattern_names.h"
#include "ui/scaler_write.h"
#include "ui/text_label.h"
#include "video/c331_manage.h"

test_chart* g_test_chart = nullptr;

namespace M = ImageMap;

namespace {
const FocusRing::Sheets kPatternSheets{
    "color: rgb(255, 255, 255);", "border:1px solid rgb(255,171,84);", {}, {}};
const FocusRing::Sheets kCloseSheets{
    "color: rgb(255, 255, 255);background-color:rgb(0,0,0);border:1px solid rgb(255,255,255);",
    "color: rgb(255, 255, 255); background-color:rgb(0,0,0);border:1px solid rgb(255,171,84);",
    {},
    {}};

}  // namespace

test_chart::test_chart(QWidget* parent) : Page(PageId::TestChart, "test_chart", parent) {
    g_test_chart = this;
    title_ = textLabel(this, QRect(0, 4, 320, 22), "color: rgb(255, 255, 255);font: 16px;",
                       Qt::AlignCenter);
    for (int i = 0; i < kPatterns; ++i) {
        // Four buttons per row: pattern index 5 sits at x = 8 + 78·1 = 86, y = 30 + 74·1 = 104.
        const int x = 8 + 78 * (i % 4);
        const int y = 30 + 74 * (i / 4);
        auto* b = new QPushButton(this);
        b->setObjectName(QString("Button_test%1").arg(i + 1));
        b->setGeometry(x, y, 70, 48);
        const QString image =
            Language::plainImage(QString("img_test%1").arg(i + 1).toUtf8().constData());
        b->setIcon(QIcon(QPixmap(image)));
        b->setIconSize(QSize(64, 42));
        // The image path is also kept as the button's "image" property.
        b->setProperty("image", image);
        patterns_[i] = b;
        // Each caption lies just under its button and is 4 px wider on each side.
        captions_[i] = textLabel(this, QRect(x - 4, y + 50, 78, 18),
                                 "color: rgb(255, 255, 255);font: 10px;", Qt::AlignCenter);
        addEntry(b, kPatternSheets, [this, i] { slot_Button_on_clicked(i); });
    }
    message_ = textLabel(this, QRect(8, 178, 304, 26), "color: rgb(255, 120, 84);font: 10px;",
                         Qt::AlignCenter);
    message_->setWordWrap(true);
    close_ = new QPushButton(this);
    close_->setObjectName("Button_close");
    close_->setGeometry(100, 208, 120, 26);
    addEntry(close_, kCloseSheets, [this] { slot_Button_close_clicked(); });
    // Focus starts on the first pattern.
    ring_.setIndex(0);
    language_changed();
}

test_chart::~test_chart() {
    if (g_test_chart == this) g_test_chart = nullptr;
}

QString test_chart::captionText(int pattern) const {
    return pattern >= 0 && pattern < kPatterns ? captions_[pattern]->text() : QString();
}

QString test_chart::closeText() const { return close_->text(); }
QString test_chart::messageText() const { return message_->text(); }

void test_chart::language_changed() {
    title_->setText(
        Language::pick("测试图", "Test pattern", "Тестовый образец", "Biểu đồ kiểm tra"));
    for (int i = 0; i < kPatterns; ++i) captions_[i]->setText(patternCaption(i + 1));
    close_->setText(Language::pick("关闭测试图", "Close", "Закрыть", "Đóng"));
}

int test_chart::parentPageId() const { return PageId::Option; }
void test_chart::redrawParent() { Pages::redraw(PageId::Option); }
QVector<int> test_chart::modeAlsoCloses() const { return {PageId::Option}; }

bool test_chart::handleKey(int key) {
    // Only Back is taken here; any other key returns false, leaving it to other handlers.
    if (key != PanelKey::Back) return false;
    slot_Button_close_clicked();
    return true;
}

void test_chart::writePattern(int pattern) {
    message_->clear();
    // Recorded before the write, so the sync that applies it is recognised.
    awaited_ = pattern;
    writeForScaler([pattern](ParamImage& image) { image.set(M::kTestPattern, pattern); });
}

void test_chart::slot_Button_on_clicked(int index) {
    // Pattern numbers are 1-based; an out-of-range index writes 0, which takes the pattern off.
    writePattern(index >= 0 && index < kPatterns ? index + 1 : 0);
}

void test_chart::slot_Button_close_clicked() {
    // The pattern goes off before the page is left.
    writePattern(0);
    slot_Button_back_clicked();
}

void test_chart::syncUpdate(int code) {
    Page::syncUpdate(code);
    KelRamPara* ram = KelRamPara::pInstance();
    // Only a positive pattern number is awaited, so writing 0 never leads to a message; nothing
    // happens until the applied value matches.
    if (awaited_ <= 0 || ram->appliedValue(M::kTestPattern) != static_cast<uint32_t>(awaited_))
        return;
    // Cleared before the check, so one write gives at most one message.
    awaited_ = -1;
    const c331_manage* scaler = c331_manage::p_c331_manage;
    // The scaler object may not exist; then no message is shown.
    if (scaler && scaler->pattern_refused)
        message_->setText(
            Language::pick("测试图只能在单画面时显示，请先关闭其他画面",
                           "A test pattern needs a single window: close the other windows first",
                           "Тест возможен только с одним окном: закройте остальные окна",
                           "Chỉ hiện mẫu thử khi có một cửa sổ: hãy đóng các cửa sổ khác"));
}
