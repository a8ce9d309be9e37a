#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

class ChatBackgroundPathNotifier;

// A chat background could not be stored or removed; what() is the text for the user.
class ChatBackgroundError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The chat background picture of the signed-in user (or of the guest): a copy of the chosen picture below
// "<documents>/chat_background/<user folder>/", named "background_<epoch µs>" without an extension, and its
// absolute path in the preference "chatBackgroundPath_<user id or guest>". The preference is the only
// reference to the copy; each user keeps at most one.
//
// The user folder is the user id itself only when it is made of [A-Za-z0-9_-]; any other id (one with a
// slash or dots, say) gets a name derived from its hash, so an id can never lead out of the folder. Files
// are deleted only when they lie inside the chat_background folder: a preference that points elsewhere
// is dropped, but the file it names stays.
//
// UI thread only.
class ChatBackgroundStore {
public:
    ChatBackgroundStore() = delete;


    // The current background's path, or none. Every surface and the background page listen to it.
    static ChatBackgroundPathNotifier &pathNotifier();
    // The user id the notifier was last loaded, saved or cleared for; none before the first.
    static std::optional<QString> loadedUid();

    // The signed-in user's id; empty when nobody is signed in.
    static QString currentUid();
    static QString _preferenceKey(const QString &uid);
    // "<documents>/chat_background".
    static QString rootFolder();
    // The folder of `uid`'s copies: "guest" for the empty id, the id when it is a safe folder name, else
    // "h." followed by the start of the id's SHA-256 in hex (a name no id can have).
    static QString folderFor(const QString &uid);

    // Publishes the stored background of the current user and answers its path. A user other than the
    // last loaded one empties the notifier first, so the previous user's picture never shows. A stored
    // path that is empty or whose file is gone is removed from the preferences.
    static QCoro::Task<std::optional<QString>> load();
    // Copies `file` into the current user's folder, stores and publishes the copy's path and deletes the
    // previous copy; answers the new path. Throws ChatBackgroundError: with the save-failed text when the
    // preference cannot be written (the copy is then removed and the old background stays), or when the
    // file cannot be copied.
    static QCoro::Task<QString> saveFromFile(QString file);
    // Removes the current user's background: the preference, the notifier's value and the stored copy.
    // Nothing stored is no error. Throws ChatBackgroundError when the preference cannot be removed or an
    // existing copy cannot be deleted.
    static QCoro::Task<void> clear();

    // From the first call on, a change of the signed-in user loads that user's background, so chat screens
    // show the right picture from sign-in on. Idempotent; the first surface and the background page call
    // it, and the app may call it at start-up.
    static void followSignedInUser();
    static bool followsSignedInUser();

    // Tests: the documents folder (empty: the platform's) and the clock of copy names, in epoch µs.
    static void setDocumentsFolderForTest(const QString &folder);
    static void setClockForTest(std::function<std::int64_t()> nowMicros);
};
