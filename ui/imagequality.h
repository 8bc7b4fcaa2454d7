/*
 * The picture menu page with two fixed entry buttons, reachable through entry(i) for i of 0 or 1.
 * A global pointer names its live instance.
 */
#pragma once
#include "ui/menu_page.h"

class QPushButton;

// The picture menu: picture quality and colour temperature.
class ImageQuality : public MenuPage {
    Q_OBJECT
public:
    explicit ImageQuality(QWidget* parent = nullptr);
    ~ImageQuality() override;

    void language_changed() override;
    QPushButton* entry(int i) const { return buttons_[i]; }

public slots:
    void on_Button_quality_clicked();
    void on_Button_temperature_clicked();

protected:
    int parentPageId() const override;
    void redrawParent() override;
    QVector<int> modeAlsoCloses() const override;

private:
    QPushButton* buttons_[2];
};

extern ImageQuality* g_imagequality;
