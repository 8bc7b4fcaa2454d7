#pragma once
#include "ui/form_page.h"

class QLabel;
class QPushButton;

// The ageing log (page 23), reached through the access code: the samples
// sixteen lines a page, how far the error counter moved between them and
// the state of the video link in the last sample.
class factoryage : public FormPage {
    Q_OBJECT
public:
    static constexpr int kLinesPerPage = 16;
    enum Entry { PrevButton, NextButton };

    explicit factoryage(QWidget* parent = nullptr);
    ~factoryage() override;

    void ageloginit();
    void update_agelog();
    void syncUpdate(int code) override;
    void language_changed() override;

    int logPage() const { return page_; }
    int logPageCount() const;
    QStringList shownLines() const;
    QString countersText() const;
    QString statusText(int bit) const;

public slots:
    void on_ButtonNext_clicked();
    void on_ButtonPriv_clicked();

protected:
    int parentPageId() const override;
    void redrawParent() override;
    QVector<int> modeAlsoCloses() const override;

private:
    QLabel* log_;
    QLabel* pageLabel_;
    QLabel* counters_;
    QLabel* status_[5];
    QPushButton* prev_;
    QPushButton* next_;
    int page_ = 0;
};

extern factoryage* g_factoryage;
void registerFactoryAgePage();
