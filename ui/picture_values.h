#pragma once
#include <QVector>

#include "core/image_map.h"
#include "ui/form_page.h"

class QLabel;

// A page of picture values 0-100 (quality, colour temperature): OK on a
// value starts changing it, each Left or Right step is written to the
// scaler at once, OK keeps the value and Back puts the one from before
// back.
class PictureValuesPage : public FormPage {
    Q_OBJECT
public:
    static constexpr int kMin = 0;
    static constexpr int kMax = 100;

    PictureValuesPage(int id, const char* logName, QWidget* parent);

    void syncUpdate(int code) override;
    // The number a value row shows.
    int shownValue(int row) const;

    // Takes the focused row's value as the working and the saved value and
    // starts changing it.
    void get_sel_value();
    // 0 up, 1 down, 2 keep, 3 restore the saved value.
    void updownset_sel_value(char action);

protected:
    // A labelled value row over `field`; returns its ring index.
    int addValueRow(const char* name, ImageMap::Field field, const QRect& label,
                    const QRect& value);
    void setRowCaption(int row, const QString& text);
    // Shows the image's values again (not the row being changed).
    void showValues();
    void writeValue(int row, int value);

    int parentPageId() const override;
    void redrawParent() override;
    QVector<int> modeAlsoCloses() const override;

private:
    struct Row {
        int entry;
        ImageMap::Field field;
        QLabel* caption;
        QLabel* value;
    };
    QVector<Row> rows_;
    int editedRow_ = -1;
    int working_ = 0;
    int saved_ = 0;
};
