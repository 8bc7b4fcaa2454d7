#pragma once
#include "ui/picture_values.h"

class QPushButton;

// Picture quality (page 19): brightness, sharpness, contrast, saturation,
// and a reset of the picture values to their factory settings.
class quality : public PictureValuesPage {
    Q_OBJECT
public:
    enum Entry { Brightness, Sharpness, Contrast, Saturation, ResetButton };

    explicit quality(QWidget* parent = nullptr);
    ~quality() override;

    void language_changed() override;

public slots:
    void on_Button_reset_clicked();

private:
    QPushButton* reset_;
};

extern quality* g_quality;
void registerQualityPage();
