#pragma once
#include "ui/form_page.h"

class QLabel;

// The serial control link (page 21): its fixed settings, shown only.
class linkcom : public FormPage {
    Q_OBJECT
public:
    explicit linkcom(QWidget* parent = nullptr);
    ~linkcom() override;

    void language_changed() override;

protected:
    int parentPageId() const override;
    QVector<int> modeAlsoCloses() const override;
    bool handleKey(int key) override;

private:
    QLabel* captions_[3];
    QLabel* values_[3];
};

extern linkcom* g_linkcom;
void registerLinkComPage();
