#pragma once
#include <QString>

// What the panel calls a test pattern in the current language: the pattern
// table's name in Chinese and English, numbered ("Тест 3", "Kiểm tra 3") in
// Russian and Vietnamese. A number beyond the table's eight is shown as it is.
QString patternCaption(int number);

// The home screen's words for window 1 while a pattern covers it
// ("Pattern: Red").
QString patternShownText(int number);
