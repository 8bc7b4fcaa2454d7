#pragma once
#include "ui/menu_page.h"

class QPushButton;

// The settings menu: eight image buttons that open the output, input crop,
// layout, link, picture, test pattern, smart mapping and advanced pages.
class Option : public MenuPage {
    Q_OBJECT
public:
    explicit Option(QWidget* parent = nullptr);
    ~Option() override;

    void language_changed() override;

    // Ring positions.
    enum Entry {
        OutputSetEntry,
        InputCutEntry,
        ImageLayoutEntry,
        LinkSetEntry,
        ImageQualityEntry,
        TestChartEntry,
        SmartMappingEntry,
        AdvanceEntry,
        EntryCount
    };
    QPushButton* entry(Entry e) const { return buttons_[e]; }

public slots:
    void on_output_set_clicked();
    void on_input_cut_clicked();
    void on_image_layout_clicked();
    void on_link_set_clicked();
    void on_image_quality_clicked();
    void on_test_chart_clicked();
    void on_smart_mapping_clicked();
    void on_AdvanceButton_clicked();

protected:
    int parentPageId() const override;
    void redrawParent() override;

private:
    QPushButton* buttons_[EntryCount];
};

extern Option* g_option;
