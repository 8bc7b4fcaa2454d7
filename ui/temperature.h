#pragma once
#include "ui/picture_values.h"

class QPushButton;

// Colour temperature (page 20): the type (custom, warm, nature, cool) and
// the red, green and blue gains.
class temperature : public PictureValuesPage {
    Q_OBJECT
public:
    enum Entry { TypeButton, Red, Green, Blue };
    static constexpr int kTypes = 4;

    explicit temperature(QWidget* parent = nullptr);
    ~temperature() override;

    void syncUpdate(int code) override;
    void language_changed() override;
    QString typeText() const;

public slots:
    void on_button_type_clicked();

private:
    void showType();
    QLabel* typeCaption_;
    QPushButton* type_;
};

extern temperature* g_temperature;
void registerTemperaturePage();
