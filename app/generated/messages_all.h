#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class MessageLookup;

// Registration of the built-in catalogues with the message-lookup service.
namespace messages_all {

// The catalogue names that exist; their loaders complete at once (nothing is fetched).
const QStringList &_deferredLibraries();

// Registers the catalogue fitting the name: true when one was found, false when none fits
// (nothing is registered then). Completes before it returns.
bool initializeMessages(const QString &localeName);

// The finder handed to the registry: the catalogue for the name after verification, or none.
const MessageLookup *_findGeneratedMessagesFor(const QString &localeName);
// Whole, case-sensitive names only: "en", "zh", "zh_TW".
const MessageLookup *_findExact(const QString &localeName);
bool _messagesExistFor(const QString &localeName);

} // namespace messages_all
