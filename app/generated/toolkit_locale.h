#pragma once

#include <QString>

#include <optional>

// A UI locale as the app shell passes it around: a language code with an optional script
// code and an optional country code. Unlike QLocale it never fills in a likely country, so
// "en" alone stays "en".
struct ToolkitLocale {
    QString languageCode;
    std::optional<QString> scriptCode;
    std::optional<QString> countryCode;

    // The language code, then "_" and each of script and country that is present and not empty.
    QString toString() const;

    bool operator==(const ToolkitLocale &other) const = default;
};
