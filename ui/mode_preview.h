#pragma once
#include <QString>
#include <QStringList>

// What the user-mode page shows of one stored slot, every value taken from
// the slot's stored copy (not from the live image).
struct ModePreview {
    static constexpr int kWindows = 4;
    bool saved = false;
    bool current = false;  // the slot is the user mode in effect
    bool osd = false;      // the stored mode has the on-screen menu on
    QString name;
    QString ledSize;
    QString picture;
    QString windows[kWindows];  // source of each window, or the closed text
    bool windowOn[kWindows] = {};
    QStringList osdLines;
};

// The preview of slot `slot` (0-15) in the panel's present language.
ModePreview modePreview(int slot);
