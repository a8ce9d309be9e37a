/*
 * Answers which locales can be served and remembers the last one loaded with its S, so that
 * ensureLoaded() calls load() only when the locale changes.
 */
#include "app/generated/app_localization_delegate.h"

#include "l10n/s.h"

const QList<ToolkitLocale> &AppLocalizationDelegate::supportedLocales()
{
    static const QList<ToolkitLocale> locales{
        ToolkitLocale{QStringLiteral("en"), std::nullopt, std::nullopt},
        ToolkitLocale{QStringLiteral("zh"), std::nullopt, std::nullopt},
        ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("TW")},
    };
    return locales;
}

bool AppLocalizationDelegate::isSupported(const ToolkitLocale &locale) const
{
    // Only languages are compared: zh with country HK passes through the zh entry, while fr is
    // refused.
    for (const ToolkitLocale &supported : supportedLocales()) {
        if (supported.languageCode == locale.languageCode) {
            return true;
        }
    }
    return false;
}

S *AppLocalizationDelegate::load(const ToolkitLocale &locale) const
{
    return S::load(locale);
}

bool AppLocalizationDelegate::shouldReload(const AppLocalizationDelegate &) const
{
    return false;
}

S *AppLocalizationDelegate::ensureLoaded(const ToolkitLocale &locale)
{
    if (!isSupported(locale)) {
        // Still null if no supported locale has been loaded before.
        return m_s;
    }
    if (!m_loaded || !(*m_loaded == locale)) {
        m_s = load(locale);
        m_loaded = locale;
    }
    return m_s;
}
