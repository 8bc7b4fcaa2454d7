#pragma once
#include <QString>

// The panel's four languages, chosen by g_language: 0 Chinese, 2 Russian,
// 3 Vietnamese; every other value shows English.
namespace Language {
enum Id { Chinese = 0, English = 1, Russian = 2, Vietnamese = 3 };
Id current();

// The text of the current language.
QString pick(const char* zh, const char* en, const char* ru, const char* vn);
// ":/png/<prefix><name>.png" with the current language's prefix
// ("", "en_", "ru_", "vn_").
QString image(const char* name);
// An image that is the same in every language.
QString plainImage(const char* name);
}  // namespace Language
