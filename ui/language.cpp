/*
 * Maps g_language to one of four languages and uses it to choose text and image paths. Any value
 * other than 0, 2 or 3 falls back to English.
 */
#include "ui/language.h"

#include "core/global.h"

namespace Language {

Id current() {
    switch (g_language.load()) {
        case 0:
            return Chinese;
        case 2:
            return Russian;
        case 3:
            return Vietnamese;
        default:
            return English;
    }
}

QString pick(const char* zh, const char* en, const char* ru, const char* vn) {
    switch (current()) {
        case Chinese:
            return QString::fromUtf8(zh);
        case Russian:
            return QString::fromUtf8(ru);
        case Vietnamese:
            return QString::fromUtf8(vn);
        default:
            return QString::fromUtf8(en);
    }
}

QString image(const char* name) {
    // Indexed by Id, so the order must follow the enum. For example, "logo" in Russian gives
    // ":/png/ru_logo.png", and in Chinese, which has no prefix, ":/png/logo.png".
    static const char* const kPrefix[] = {"", "en_", "ru_", "vn_"};
    return QString(":/png/%1%2.png").arg(kPrefix[current()], name);
}

QString plainImage(const char* name) { return QString(":/png/%1.png").arg(name); }

}  // namespace Language
