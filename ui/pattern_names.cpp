/*
 * Builds pattern names. Russian and Vietnamese use a numbered caption. Other languages look the
 * pattern up in TestPatterns and pick its Chinese or English name, or show the bare number when it
 * is not found.
 */
#include "ui/pattern_names.h"

#include "ui/language.h"
#include "video/test_patterns.h"

QString patternCaption(int number) {
    switch (Language::current()) {
        case Language::Russian:
            return QString::fromUtf8("Тест %1").arg(number);
        case Language::Vietnamese:
            return QString::fromUtf8("Kiểm tra %1").arg(number);
        default:
            break;
    }
    const TestPatterns::Pattern* p = TestPatterns::find(number);
    // The two empty strings are never picked, because Russian and Vietnamese already returned
    // above. An unknown number such as 9 shows as "9".
    return p ? Language::pick(p->zh, p->en, "", "") : QString::number(number);
}

QString patternShownText(int number) {
    // In Russian, pattern 3 gives "Образец: Тест 3".
    return Language::pick("测试图：%1", "Pattern: %1", "Образец: %1", "Mẫu thử: %1")
        .arg(patternCaption(number));
}
