#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class MessageLookup;

// The process-wide message-lookup service: a registry of catalogues by locale name, the
// current locale name and the lookup with fallback to the caller's default text. Everything
// runs on the UI thread.
class Intl {
public:
    using Finder = std::function<const MessageLookup *(const QString &localeName)>;
    using Exists = std::function<bool(const QString &localeName)>;
    using OnFailure = std::function<std::optional<QString>(const QString &localeName)>;

    // Before the first initialize() every lookup answers the default text.
    static bool initialized();
    // Creates the service with an empty registry; does nothing when it exists already.
    static void initialize();

    // Adds the catalogue that the finder gives for the canonical form of the name, under the
    // name and under that form. A name already registered is left alone.
    static void addLocale(const QString &localeName, const Finder &finder);
    static bool isRegistered(const QString &localeName);

    // The current locale name; reading it while unset sets it to "en_US".
    static QString currentLocale();
    static void setCurrentLocale(const QString &localeName);

    // The text to show for the key under the current locale: the catalogue's message applied
    // to the arguments, or the default text when no catalogue or no message answers.
    static QString message(const QString &defaultText, const QString &key, const QStringList &args);

    // "zh-tw" -> "zh_TW": language, "_", and the rest upper-cased when shorter than 4.
    static QString canonicalizedLocale(const QString &localeName);
    // The language part alone, lower-cased.
    static QString shortLocale(const QString &localeName);
    // The name itself, its canonical form or its language part, whichever exists first;
    // otherwise the failure answer for the name.
    static std::optional<QString> verifiedLocale(const QString &localeName, const Exists &exists,
                                                 const OnFailure &onFailure);

    // Drops the service state so a test can start from a fresh process state.
    static void resetForTesting();
};
