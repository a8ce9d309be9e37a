/*
 * Looks up texts by key in the catalogue of the current locale and falls back to the caller's
 * default text. All state sits in one process-wide object. initialize() must come first for
 * message() to search at all, and addLocale() then fills the registry. message() resolves the
 * current name to a registered one and remembers the outcome, so repeated calls under one locale
 * skip that step.
 */
#include "app/generated/intl.h"

#include "app/generated/message_lookup.h"

#include <QHash>

#include "engine/process_state.h"

namespace {

struct IntlState {
    bool initialized = false;
    // The catalogues are borrowed: nothing here deletes them, so they must outlive their
    // registration.
    QHash<QString, const MessageLookup *> registry;
    std::optional<QString> currentLocale;
    // Cache of the last lookup: the locale name it was made for and the catalogue found.
    std::optional<QString> cachedLocale;
    // Null together with a set cachedLocale records that the search found nothing.
    const MessageLookup *cachedCatalogue = nullptr;
};

IntlState &intlState()
{
    static IntlState s;
    return s;
}

PROCESS_STATE_RESET("Intl", [] { Intl::resetForTesting(); });

} // namespace

bool Intl::initialized()
{
    return intlState().initialized;
}

void Intl::initialize()
{
    if (!intlState().initialized) {
        intlState().initialized = true;
        intlState().registry.clear();
    }
}

void Intl::addLocale(const QString &localeName, const Finder &finder)
{
    IntlState &s = intlState();
    if (s.registry.contains(localeName)) {
        return;
    }
    const QString canonical = canonicalizedLocale(localeName);
    const MessageLookup *catalogue = finder(canonical);
    if (!catalogue) {
        return;
    }
    // Both spellings lead to the same catalogue: adding "zh-tw" registers "zh-tw" and "zh_TW".
    s.registry.insert(localeName, catalogue);
    s.registry.insert(canonical, catalogue);
    // A lookup made under this name before it was registered found nothing; forget that.
    if (s.cachedLocale == localeName) {
        s.cachedLocale.reset();
        s.cachedCatalogue = nullptr;
    }
}

bool Intl::isRegistered(const QString &localeName)
{
    return intlState().registry.contains(localeName);
}

QString Intl::currentLocale()
{
    IntlState &s = intlState();
    if (!s.currentLocale) {
        s.currentLocale = QStringLiteral("en_US");
    }
    return *s.currentLocale;
}

void Intl::setCurrentLocale(const QString &localeName)
{
    intlState().currentLocale = localeName;
}

QString Intl::message(const QString &defaultText, const QString &key, const QStringList &args)
{
    IntlState &s = intlState();
    if (!s.initialized) {
        return defaultText;
    }
    const QString name = currentLocale();
    const MessageLookup *catalogue = nullptr;
    if (s.cachedLocale == name) {
        catalogue = s.cachedCatalogue;
    } else {
        // With only "en" registered, "en_US" fails as written and in canonical form, then matches
        // by language. If nothing matches, the failure answer is the name itself, which the
        // registry lacks, so the catalogue becomes null.
        const std::optional<QString> verified = verifiedLocale(
            name, [&s](const QString &n) { return s.registry.contains(n); },
            [](const QString &n) { return std::optional<QString>(n); });
        catalogue = verified ? s.registry.value(*verified, nullptr) : nullptr;
        s.cachedLocale = name;
        s.cachedCatalogue = catalogue;
    }
    if (!catalogue) {
        return defaultText;
    }
    // An empty key means that the default text itself is the key.
    const MessageLookup::Message *entry = catalogue->find(key.isEmpty() ? defaultText : key);
    if (!entry) {
        return defaultText;
    }
    return entry->apply(args);
}

QString Intl::canonicalizedLocale(const QString &localeName)
{
    // Short names such as "en" have no part to normalise, and the length check also makes reading
    // index 3 below valid.
    if (localeName.size() < 5) {
        return localeName;
    }
    qsizetype separator = -1;
    // Languages of two or three letters are recognised: "yue-hk" splits at 3 and becomes "yue_HK",
    // while "zh-Hant" keeps its case because its rest has four letters.
    if (localeName.at(2) == u'_' || localeName.at(2) == u'-') {
        separator = 2;
    } else if (localeName.at(3) == u'_' || localeName.at(3) == u'-') {
        separator = 3;
    }
    if (separator < 0) {
        return localeName;
    }
    QString rest = localeName.mid(separator + 1);
    if (rest.size() < 4) {
        rest = rest.toUpper();
    }
    return localeName.left(separator) + u'_' + rest;
}

QString Intl::shortLocale(const QString &localeName)
{
    qsizetype end = localeName.indexOf(u'_');
    const qsizetype hyphen = localeName.indexOf(u'-');
    // The earlier separator wins: in "zh-Hant_TW" the hyphen at 2 comes before the underscore at
    // 7, which gives "zh". Without either, end stays negative and the whole name is used.
    if (end < 0 || (hyphen >= 0 && hyphen < end)) {
        end = hyphen;
    }
    return (end < 0 ? localeName : localeName.left(end)).toLower();
}

std::optional<QString> Intl::verifiedLocale(const QString &localeName, const Exists &exists,
                                            const OnFailure &onFailure)
{
    if (exists(localeName)) {
        return localeName;
    }
    const QString canonical = canonicalizedLocale(localeName);
    if (exists(canonical)) {
        return canonical;
    }
    const QString language = shortLocale(localeName);
    if (exists(language)) {
        return language;
    }
    return onFailure(localeName);
}

void Intl::resetForTesting()
{
    // This also clears the initialized flag, so message() answers default texts until initialize()
    // is called again.
    intlState() = IntlState{};
}
