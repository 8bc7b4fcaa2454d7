/*
 * Checks a typed EDID timing in two stages and hands it back only when both pass, otherwise a
 * translated reason. The first stage is a range check on size and refresh. The second is a trial
 * write into a throwaway default EDID image.
 */
#include "ui/edid_fields.h"

#include "ui/language.h"
#include "video/edid.h"

namespace {
constexpr int kLargestSize = 4095;

// A field that is not a whole number reads as 0, which no timing accepts.
int fieldValue(const QString& text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    return ok ? value : 0;
}
}  // namespace

bool edidTimingFromFields(const QString& width, const QString& height, const QString& refresh,
                          int source, EdidTiming& timing, QString& problem) {
    const EdidTiming typed{fieldValue(width), fieldValue(height), fieldValue(refresh)};
    if (typed.width < 1 || typed.width > kLargestSize || typed.height < 1 ||
        typed.height > kLargestSize || typed.refresh < 1) {
        problem = Language::pick("未保存：宽、高须为 1-4095", "Not stored: W and H must be 1-4095",
                                 "Не сохранено: ширина и высота 1-4095",
                                 "Không lưu: Rộng và Cao phải từ 1-4095");
        return false;
    }
    // A source outside 0..3 gets source 0's default image as scratch, but the original source
    // number still goes to setCustomTiming; the trial never touches stored EDID memory.
    Edid::Image scratch = Edid::defaultImage(source >= 0 && source <= 3 ? source : 0);
    if (!Edid::setCustomTiming(scratch, typed.width, typed.height, typed.refresh, source)) {
        const QString t =
            QString("%1x%2@%3Hz").arg(typed.width).arg(typed.height).arg(typed.refresh);
        problem = Language::pick("未保存：%1 超出输入口的像素时钟",
                                 "Not stored: %1 is too fast for the input",
                                 "Не сохранено: %1 слишком быстро для входа",
                                 "Không lưu: %1 quá nhanh cho cổng vào")
                      .arg(t);
        return false;
    }
    // timing is written only here, so on false the caller's struct keeps its old values.
    timing = typed;
    return true;
}
