#pragma once
#include <QString>
#include <QVector>

class ParamImage;

// What the input pages list for one source: the whole source (item 0) and
// then its crops in crop-number order, as the crop operations of the
// parameter image number them (item k = the k-th crop).
struct SourceItem {
    int cropId = 0;       // the crop number the user sees; 0 for the whole source
    int tableIndex = -1;  // crop table entry; -1 for the whole source
    int x = 0, y = 0, width = 0, height = 0;
    QString name;    // "HDMI1" or "HDMI1_crop2"
    QString timing;  // "1920x1080@60Hz" or the no-signal text
};

// The items of `source`; the crop bookkeeping must be current
// (KelRamPara::KelCropSourceInit).
QVector<SourceItem> sourceItems(int source);

QString noSignalText();
QString usingText();

// The text under a window: "HDMI1", or "HDMI1_Crop2" while it shows a crop.
QString windowSourceText(const ParamImage& image, int window);

// The crop table entry `window` shows, or -1 while it shows a whole source.
int windowCropEntry(const ParamImage& image, int window);
// The item of `source` that `window` uses, or -1 when it shows another source.
int usedItem(const ParamImage& image, int window, int source, const QVector<SourceItem>& items);
