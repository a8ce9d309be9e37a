#pragma once

#include "app/generated/toolkit_locale.h"

#include <QList>

#include <optional>

class S;

// Tells the app shell which locales the catalogues serve and loads them. The shell asks
// isSupported first and loads only a supported locale.
class AppLocalizationDelegate {
public:
    // en, zh, zh with country TW, in this order.
    static const QList<ToolkitLocale> &supportedLocales();

    // True when the language code equals that of a supported locale; country and script
    // play no part.
    bool isSupported(const ToolkitLocale &locale) const;
    S *load(const ToolkitLocale &locale) const;
    bool shouldReload(const AppLocalizationDelegate &old) const;

    // What the shell does on each rebuild: loads the locale when it differs from the one
    // loaded last (or nothing was loaded yet) and answers the S to read texts from. An
    // unsupported locale loads nothing and keeps the previous S.
    S *ensureLoaded(const ToolkitLocale &locale);

private:
    std::optional<ToolkitLocale> m_loaded;
    S *m_s = nullptr;
};
