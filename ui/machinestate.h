#pragma once
#include <QVector>

#include "ui/page.h"

class QLabel;

// The machine state page: serial number, versions, the signal of each input
// and the link of each output port. It shows and never writes.
class MachineState : public Page {
    Q_OBJECT
public:
    explicit MachineState(QWidget* parent = nullptr);

    void version_changed();
    void source_check();
    void initWlan();
    void syncUpdate(int code) override;
    void language_changed() override;

    // Code of the parameter sync that tells of a change of the output links.
    static constexpr int kPortStateChanged = 11;

public slots:
    void on_Button_back_clicked() { slot_Button_back_clicked(); }

protected:
    int parentPageId() const override;
    void redrawParent() override;
    bool handleKey(int key) override;

private:
    QLabel* title_;
    QLabel* serial_;
    QLabel* software_;
    QLabel* mcu_;
    QLabel* fpga_;
    QLabel* inputsTitle_;
    QLabel* outputsTitle_;
    QVector<QLabel*> sources_;
    QVector<QLabel*> portNumbers_;
    QVector<QLabel*> portStates_;
};

void registerMachineStatePage();
