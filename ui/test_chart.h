#pragma once
#include "ui/page.h"
#include "video/test_patterns.h"

class QLabel;
class QPushButton;

// Test pattern (page 16): eight full-screen patterns from the scaler's
// generator and a Close entry. OK on a pattern puts it on the LED screen;
// Close or Back takes it off and leaves; Mode leaves it on. A pattern the
// scaler cannot show (it needs a single window) is said on the page.
class test_chart : public Page {
    Q_OBJECT
public:
    static constexpr int kPatterns = TestPatterns::kCount;
    static constexpr int kCloseEntry = kPatterns;  // ring position of Close

    explicit test_chart(QWidget* parent = nullptr);
    ~test_chart() override;

    QString captionText(int pattern) const;
    QString closeText() const;
    QString messageText() const;

    void syncUpdate(int code) override;
    void language_changed() override;

public slots:
    // Pattern `index` (0-7) on the LED screen; any other index takes it off.
    void slot_Button_on_clicked(int index);
    // Takes the pattern off and leaves the page.
    void slot_Button_close_clicked();

protected:
    int parentPageId() const override;
    void redrawParent() override;
    QVector<int> modeAlsoCloses() const override;
    bool handleKey(int key) override;

private:
    void writePattern(int pattern);

    QLabel* title_;
    QPushButton* patterns_[kPatterns];
    QLabel* captions_[kPatterns];
    QPushButton* close_;
    QLabel* message_;
    int awaited_ = -1;  // pattern written, not yet taken by the scaler
};

extern test_chart* g_test_chart;
