#pragma once
#include <QString>

// Whether `typed` is the access code of the ageing page (setting
// "config/AgeingAccessCode"). Neither text is ever logged.
bool ageingAccessCodeMatches(const QString& typed);
