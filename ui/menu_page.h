#pragma once
#include <QRect>
#include <QString>

#include "ui/page.h"

class QLabel;
class QPushButton;

// A navigation page: a title, a few buttons that open other pages, and the
// two hint images (OK enters, Back returns) along the bottom.
class MenuPage : public Page {
    Q_OBJECT
public:
    MenuPage(int id, const char* logName, QWidget* parent);

    QString titleText() const;

    // A text button's name and its text in Chinese, English, Russian and
    // Vietnamese.
    struct TextEntry {
        const char* name;
        const char* zh;
        const char* en;
        const char* ru;
        const char* vn;
    };
    static QString textOf(const TextEntry& entry);

    // Sheets of the settings and advanced menus (with the grey pair of an
    // entry that can be disabled) and of the output menu.
    static const FocusRing::Sheets& menuSheets();
    static const FocusRing::Sheets& outputSheets();

    // The image a button or label shows, as a resource path (for tests and
    // the UI tour; the widget itself only keeps the picture).
    static QString imageOf(const QWidget* widget);

protected:
    void setTitle(const QString& text);
    QPushButton* makeButton(const char* name, const QRect& geometry);
    // `image` scaled into `size`, aspect kept.
    static void setButtonImage(QPushButton* button, const QString& image, const QSize& size);
    static void setLabelImage(QLabel* label, const QString& image);

private:
    QLabel* title_;
    QLabel* okHint_;
    QLabel* backHint_;
};
