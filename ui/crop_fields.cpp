/*
 * Reads the crop panel's four texts as decimal numbers and writes them to para[1..4], with para[0]
 * zeroed, only after every check passes, so a refused input leaves rect untouched.
 */
#include "ui/crop_fields.h"

namespace {
constexpr long kLargest = 32767;

long fieldValue(const QString& text) {
    bool ok = false;
    long value = text.trimmed().toLong(&ok, 10);
    return ok ? value : 0;
}
}  // namespace

bool cropRectFromFields(const QString (&fields)[4], CROP_PARA& rect) {
    long v[4];
    for (int i = 0; i < 4; ++i) {
        v[i] = fieldValue(fields[i]);
        if (v[i] < 0 || v[i] > kLargest) return false;
    }
    if (v[2] == 0 || v[3] == 0) return false;
    rect.para[0] = 0;
    for (int i = 0; i < 4; ++i) rect.para[i + 1] = static_cast<int32_t>(v[i]);
    return true;
}
