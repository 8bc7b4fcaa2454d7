/*
 * Builds the common frame of the menu pages: a centred 16px title and the OK and Back hint
 * pictures along the bottom, plus helpers for buttons and sheets. Each picture's resource path is
 * kept as a widget property next to the picture, so imageOf can report it later. Subclasses call
 * makeButton for their entries, then setButtonImage or setLabelImage, and pass menuSheets or
 * outputSheets to their FocusRing.
 */
#include "ui/menu_page.h"

#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVariant>

#include "ui/language.h"

namespace {
// The property that holds a widget's resource path, set by both image helpers and read by imageOf.
constexpr const char* kImageProperty = "image";
constexpr int kTitlePixels = 16;
constexpr int kButtonPixels = 13;
}  // namespace

MenuPage::MenuPage(int id, const char* logName, QWidget* parent) : Page(id, logName, parent) {
    title_ = new QLabel(this);
    title_->setObjectName("label_title");
    title_->setGeometry(0, 4, 320, 26);
    title_->setAlignment(Qt::AlignCenter);
    title_->setStyleSheet("color: rgb(255, 255, 255);");
    QFont font = title_->font();
    font.setPixelSize(kTitlePixels);
    title_->setFont(font);

    okHint_ = new QLabel(this);
    okHint_->setObjectName("label_ok");
    okHint_->setGeometry(8, 212, 100, 24);
    okHint_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The label's geometry is set before the picture, since setLabelImage scales the picture to
    // the label's size at that moment.
    setLabelImage(okHint_, Language::plainImage("OK_Enter"));
    backHint_ = new QLabel(this);
    backHint_->setObjectName("label_back");
    backHint_->setGeometry(212, 212, 100, 24);
    backHint_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setLabelImage(backHint_, Language::plainImage("back_return"));
}

QString MenuPage::titleText() const { return title_->text(); }

const FocusRing::Sheets& MenuPage::menuSheets() {
    // A function-local static is built on first use and keeps the returned reference valid for the
    // rest of the program.
    static const FocusRing::Sheets sheets{
        "background-color: rgb(33, 36, 53);border:2px;border-radius:10px;padding:2px "
        "4px;color:rgb(255,255,255)",
        "background-color: rgb(33, 36, 53); border:2px solid "
        "rgb(255,171,84);border-radius:10px;padding:2px 4px;color:rgb(255,255,255)",
        "background-color: gray;border:2px;border-radius:10px;padding:2px "
        "4px;color:rgb(255,255,255)",
        "background-color: gray; border:2px solid rgb(255,171,84);border-radius:10px;padding:2px "
        "4px;color:rgb(255,255,255)"};
    return sheets;
}

const FocusRing::Sheets& MenuPage::outputSheets() {
    static const FocusRing::Sheets sheets{
        "color:rgb(255,255,255);background-color: rgb(33, 36, 53) ; border:2px "
        ";border-radius:10px;padding:2px 4px",
        "color:rgb(255,255,255);background-color: rgb(33, 36, 53); border:2px solid "
        "rgb(255,171,84);border-radius:10px;padding:2px 4px",
        {},
        {}};
    return sheets;
}

QString MenuPage::imageOf(const QWidget* widget) {
    // A null widget, or one never given a picture, yields an empty string.
    return widget ? widget->property(kImageProperty).toString() : QString();
}

QString MenuPage::textOf(const TextEntry& entry) {
    // Language::pick chooses one of the four texts.
    return Language::pick(entry.zh, entry.en, entry.ru, entry.vn);
}

void MenuPage::setTitle(const QString& text) { title_->setText(text); }

QPushButton* MenuPage::makeButton(const char* name, const QRect& geometry) {
    auto* button = new QPushButton(this);
    button->setObjectName(name);
    button->setGeometry(geometry);
    QFont font = button->font();
    font.setPixelSize(kButtonPixels);
    button->setFont(font);
    return button;
}

void MenuPage::setButtonImage(QPushButton* button, const QString& image, const QSize& size) {
    button->setProperty(kImageProperty, image);
    button->setIcon(QIcon(image));
    button->setIconSize(size);
}

void MenuPage::setLabelImage(QLabel* label, const QString& image) {
    // The path is stored even when the picture fails to load, so imageOf still reports what was
    // asked for while the label shows nothing.
    label->setProperty(kImageProperty, image);
    QPixmap picture(image);
    if (picture.isNull()) {
        label->clear();
        return;
    }
    // The picture is scaled once to the label's current size; a later resize of the label does not
    // rescale it.
    label->setPixmap(picture.scaled(label->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}
