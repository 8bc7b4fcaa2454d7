/*
 * Builds the list of items the input pages offer for one source and relates a window's source word
 * to those items. sourceItems reads one snapshot of the live parameter image for timing and online
 * state, then walks the crop bookkeeping crop by crop, so item k is the k-th crop. The other
 * functions decode a window's source word: its low byte is a source id, or a crop table entry when
 * kSourceIsCrop is set. usedItem matches such an entry against the tableIndex of items built by
 * sourceItems.
 */
#include "ui/source_items.h"

#include "core/kelrampara.h"
#include "ui/language.h"
#include "ui/sourceinfo.h"

namespace M = ImageMap;

namespace {
QString timingText(int width, int height, int refresh) {
    return QString("%1x%2@%3Hz").arg(width).arg(height).arg(refresh);
}
// The crop number held in word 0 of a crop table entry.
int cropIdOf(uint32_t word0) { return static_cast<int>((word0 >> 8) & 0x7F) + 1; }
}  // namespace

QString noSignalText() {
    return Language::pick("无信号", "No signal", "Нет сигнала", "Không có tín hiệu");
}

QString usingText() { return Language::pick("使用中", "Using", "Использовать", "sử dụng"); }

QVector<SourceItem> sourceItems(int source) {
    KelRamPara* ram = KelRamPara::pInstance();
    // One snapshot serves the whole source and every crop, so they share one refresh rate and one
    // online state.
    const ParamImage image = ram->snapshot();
    const M::Timing t = M::inputTiming(source);
    const bool online = sourceinfo::source_online(image, source);
    const int refresh = static_cast<int>(image.get(t.refresh));
    const QString name = sourceinfo::get_source_name_by_sourceid(source);

    QVector<SourceItem> items;
    SourceItem whole;
    whole.width = static_cast<int>(image.get(t.width));
    whole.height = static_cast<int>(image.get(t.height));
    whole.name = name;
    whole.timing = online ? timingText(whole.width, whole.height, refresh) : noSignalText();
    items.push_back(whole);

    const int crops = ram->KelGetSourceNum(source, KelRamPara::kCropEntries);
    for (int k = 1; k <= crops; ++k) {
        CROP_PARA rect{};
        // The index starts at kCropEntries, so an entry the call does not set counts as missing at
        // the check below.
        int index = KelRamPara::kCropEntries;
        ram->KelGetCropPara(source, k, rect, index);
        if (index >= KelRamPara::kCropEntries) break;  // the bookkeeping lags the table
        SourceItem item;
        item.cropId = ram->KelGetCropID(source, k);
        item.tableIndex = index;
        // The casts through int16_t make raw values above 0x7FFF negative, e.g. 0xFFFF reads as
        // -1.
        item.x = static_cast<int16_t>(rect.para[1]);
        item.y = static_cast<int16_t>(rect.para[2]);
        item.width = static_cast<int16_t>(rect.para[3]);
        item.height = static_cast<int16_t>(rect.para[4]);
        item.name = QString("%1_crop%2").arg(name).arg(item.cropId);
        item.timing = online ? timingText(item.width, item.height, refresh) : noSignalText();
        items.push_back(item);
    }
    return items;
}

QString windowSourceText(const ParamImage& image, int window) {
    int isCrop = 0;
    int entry = 0;
    int source = KelRamPara::KelGetImageSource(image, window, isCrop, entry);
    QString text = sourceinfo::get_source_name_by_sourceid(source);
    // The entry is bounds-checked before the crop table is read; a word0 of 0x0300 gives crop
    // number (3 & 0x7F) + 1 = 4.
    if (isCrop && entry < KelRamPara::kCropEntries)
        text += QString("_Crop%1").arg(cropIdOf(image.get(M::crop(entry).word0)));
    return text;
}

int windowCropEntry(const ParamImage& image, int window) {
    uint32_t word = image.get(M::window(window).source);
    return (word & M::kSourceIsCrop) ? static_cast<int>(word & 0xFF) : -1;
}

int usedItem(const ParamImage& image, int window, int source, const QVector<SourceItem>& items) {
    uint32_t word = image.get(M::window(window).source);
    // A whole-source window matches only item 0, and only when its id is this source.
    if (!(word & M::kSourceIsCrop)) return static_cast<int>(word & 0xFF) == source ? 0 : -1;
    const int entry = static_cast<int>(word & 0xFF);
    // The search starts at 1 because item 0 is the whole source, with tableIndex -1.
    for (int i = 1; i < items.size(); ++i)
        if (items[i].tableIndex == entry) return i;
    return -1;
}
