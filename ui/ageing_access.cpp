/*
 * Compares typed text with the stored ageing access code; an empty stored code never matches.
 */
#include "ui/ageing_access.h"

#include "core/config_engine.h"

bool ageingAccessCodeMatches(const QString& typed) {
    const QString code =
        ConfigEngine::pInstance()->read_config_variant(ConfigItem::AgeingAccessCode).toString();
    return !code.isEmpty() && typed == code;
}
