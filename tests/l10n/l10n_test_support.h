#pragma once

#include "app/generated/intl.h"
#include "app/generated/toolkit_locale.h"
#include "l10n/s.h"

#include <gtest/gtest.h>

// Each lookup test starts as a fresh process would: no lookup service, no current locale (the harness
// resets Intl and S before every test).
class L10nLookup : public ::testing::Test {
protected:
    static ToolkitLocale locale(const char *language, std::optional<QString> country = std::nullopt,
                                std::optional<QString> script = std::nullopt)
    {
        return ToolkitLocale{QString::fromLatin1(language), std::move(script), std::move(country)};
    }
    static S *loadZh() { return S::load(locale("zh", QStringLiteral("CN"))); }
    static S *loadTw() { return S::load(locale("zh", QStringLiteral("TW"))); }
    static S *loadEn() { return S::load(locale("en", QStringLiteral("US"))); }
};
