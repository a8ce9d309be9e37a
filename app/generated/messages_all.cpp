/*
 * Connects the built-in catalogues to Intl in two steps. initializeMessages checks a name against
 * the fixed list and registers the finder under the name that fitted; the finder later resolves
 * the name it is given and returns the catalogue.
 */
#include "app/generated/messages_all.h"

#include "app/generated/intl.h"
#include "app/generated/message_lookup.h"

namespace messages_all {

const QStringList &_deferredLibraries()
{
    // Keep these names in step with _findExact: one listed only here would be accepted for
    // registration with no catalogue of its own.
    static const QStringList names{QStringLiteral("en"), QStringLiteral("zh"), QStringLiteral("zh_TW")};
    return names;
}

bool initializeMessages(const QString &localeName)
{
    const std::optional<QString> available = Intl::verifiedLocale(
        localeName, [](const QString &n) { return _deferredLibraries().contains(n); },
        [](const QString &) { return std::optional<QString>(); });
    if (!available) {
        return false;
    }
    Intl::initialize();
    Intl::addLocale(*available, &_findGeneratedMessagesFor);
    return true;
}

const MessageLookup *_findGeneratedMessagesFor(const QString &localeName)
{
    const std::optional<QString> actual = Intl::verifiedLocale(
        localeName, &_messagesExistFor, [](const QString &) { return std::optional<QString>(); });
    return actual ? _findExact(*actual) : nullptr;
}

const MessageLookup *_findExact(const QString &localeName)
{
    if (localeName == u"en") {
        return &MessageLookup::en();
    }
    if (localeName == u"zh") {
        return &MessageLookup::zh();
    }
    if (localeName == u"zh_TW") {
        return &MessageLookup::zh_TW();
    }
    return nullptr;
}

bool _messagesExistFor(const QString &localeName)
{
    // _findExact sets the catalogue up on first use, so even this check can allocate and throw; a
    // throw counts as no catalogue.
    try {
        return _findExact(localeName) != nullptr;
    } catch (...) {
        return false;
    }
}

} // namespace messages_all
