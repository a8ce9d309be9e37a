#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

#include "app/provider/authed_info.h"
#include "app/utils/secure_store.h"

class QSettings;

// A stored value that cannot be read back as what it should be (e.g. a cached login that is not a
// valid record).
class SpUtilFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The preferences file could not be read or written (youth mode refuses to run on unknown state).
class SpUtilStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The app's preferences: one static operation per stored setting, with its key and default fixed here.
//
// Plain settings live in a QSettings file. The cached login and the saved account list hold credentials,
// so they live only in the secure store (the platform keychain); an in-memory mirror makes a written value
// visible to every later read at once, and the store's write follows. When no keychain is reachable these
// two are kept for this run only (never written to a plain file) and diagnostics record it.
class SpUtil {
public:
    static inline const char kUserLoginInfo[] = "userLoginInfo";
    static inline const char kUserToken[] = "userToken";
    static inline const char kSwitchAccount[] = "switchAccount";
    static inline const char kMessageNotify[] = "messageNotify";
    static inline const char kGroupMute[] = "groupMute";
    static inline const char kSessionPreferencesMigrated[] = "session_preferences_migrated_";
    static inline const char kAppAnnouncementDismissedVersion[] = "appAnnouncementDismissedVersion";
    static inline const char kAirBubbles[] = "Airbubbles";
    static inline const char kLocation[] = "location";
    static inline const char kSelectCircle[] = "selectCircle";
    static inline const char kChangeFontSize[] = "changeFontSize";
    static inline const char kLanguage[] = "language";
    static inline const char kThemeMode[] = "theme_mode";
    static inline const char kThemeOwnMode[] = "theme_own_mode";
    static inline const char kYouthModeEnabled[] = "youthModeEnabled";
    static inline const char kYouthModePinHash[] = "youthModePinHash";
    static inline const char kYouthModeUsageDate[] = "youthModeUsageDate";
    static inline const char kYouthModeUsageSeconds[] = "youthModeUsageSeconds";
    // Diagnostics event when the keychain cannot keep the cached login / account list.
    static inline const char kSecureStoreUnavailableEvent[] = "prefs.secure_store_unavailable";

    // The cached login; none when nothing (or "", "null") is stored. Throws SpUtilFormatError when the
    // stored text is not JSON or not a valid record.
    static QCoro::Task<std::optional<AuthedInfo>> getUserLoginInfo();
    // `json` is the JSON text of AuthedInfo::toJson. Answers whether the keychain kept it: false means the
    // login lives in this run only (the app's reads still see it).
    static QCoro::Task<bool> saveUserLoginInfo(QString json);
    // Forgets the cached login and the token; does not wait for the writes.
    static void clearUserInfo();

    // The saved account list as JSON text (a JSON array of records); none when absent.
    static QCoro::Task<std::optional<QString>> getSwitchAccount();
    // Answers whether the keychain kept the list.
    static QCoro::Task<bool> saveSwitchAccount(QString json);

    // How long the notice that a sign-in will not be remembered stays on screen.
    static constexpr std::chrono::milliseconds kLoginNotKeptSnackDuration{6000};
    // The keychain did not keep a successful sign-in: tells the user once per run, in the app's snack bar,
    // that the next start will ask for the login again.
    static void noticeLoginNotKept();

    // Do-not-disturb of one conversation (its id and chat type: a group may have a user's id). `userUid`
    // replaces the current user's id in the key.
    static QCoro::Task<bool> getMessageNotify(QString conversationId, int chatType,
                                              std::optional<QString> userUid = std::nullopt);
    static QCoro::Task<void> setMessageNotify(QString conversationId, int chatType, bool value,
                                              QString userUid);

    static QCoro::Task<bool> getGlobalMessageNotify();
    static QCoro::Task<void> setGlobalMessageNotify(bool value);

    static QCoro::Task<bool> getGroupMute(QString groupId);
    static QCoro::Task<void> setGroupMute(QString groupId, bool value);

    static QCoro::Task<void> markSessionPreferencesMigrated(QString userUid);
    static QCoro::Task<bool> hasMigratedSessionPreferences(QString userUid);

    static QCoro::Task<std::optional<QString>> getDismissedAppAnnouncementVersion();
    static QCoro::Task<void> saveDismissedAppAnnouncementVersion(QString version);

    // The chosen chat bubble id; -1 for none (also for a stored text that is no decimal integer).
    static QCoro::Task<int> getAirBubbles();
    static QCoro::Task<void> saveAirBubbles(int bubble);

    static QCoro::Task<std::optional<QString>> getLocation();
    static QCoro::Task<void> saveLocation(QString location);

    static QCoro::Task<std::optional<QString>> getSwitchCircle();
    static QCoro::Task<void> saveSwitchCircle(QString circle);

    static QCoro::Task<double> getChangeFontSize();
    static QCoro::Task<void> saveChangeFontSize(double offset);

    static QCoro::Task<QString> getLanguageType();
    static QCoro::Task<void> saveLanguageType(QString language);

    // The theme mode's name ("light", "dark", "system"); none when nothing is stored. Synchronous: the
    // theme is decided before the first frame.
    static std::optional<QString> getThemeMode();
    static void saveThemeMode(const QString &mode);
    // The last fixed mode the user chose ("light" or "dark"), kept while the system is followed.
    static std::optional<QString> getThemeOwnMode();
    static void saveThemeOwnMode(const QString &mode);

    // Youth mode: the switch (false when absent), the guardian PIN hash and the day of the counted usage
    // ("" when absent), the seconds used that day (0 when absent or not a number). Each throws
    // SpUtilStoreError when the preferences file cannot be read or written.
    static QCoro::Task<bool> getYouthModeEnabled();
    static QCoro::Task<QString> getYouthModePinHash();
    static QCoro::Task<QString> getYouthModeUsageDate();
    static QCoro::Task<qint64> getYouthModeUsageSeconds();
    static QCoro::Task<void> saveYouthModeEnabled(bool enabled);
    static QCoro::Task<void> saveYouthModePinHash(QString hash);
    static QCoro::Task<void> saveYouthModeUsageDate(QString date);
    static QCoro::Task<void> saveYouthModeUsageSeconds(qint64 seconds);

    // Key formation, exposed so tests and migrations can see exactly where a value lives.
    static QString currentUserUid();
    // The key holds the chat type and the id: a group may have a user's id.
    static QString messageNotifyKey(const QString &conversationId, const QString &userUid, int chatType);
    // Where every conversation's value was kept by its id alone; read while the conversation has no value
    // of its own yet (the next conversation sync writes each one).
    static QString legacyMessageNotifyKey(const QString &conversationId, const QString &userUid);
    static QString globalMessageNotifyKey();
    static QString groupMuteKey(const QString &groupId);
    static QString sessionPreferencesMigratedKey(const QString &userUid);
    static QString airBubblesKey();

    // The plain preferences store, for the few settings of other subsystems that keep their own keys
    // there. Never put credentials into it.
    static QSettings &store();
    static QString settingsFilePath();

    // The secure store in use (the platform keychain unless replaced).
    static SecureStore &secureStore();
    // Tests: a fresh settings file at `settingsPath` and the given secure store; the mirror is emptied.
    static void resetForTest(const QString &settingsPath, std::unique_ptr<SecureStore> secure);
    // Tests: the id the per-user keys use instead of the current user's (none restores the default).
    static void setCurrentUserUidOverrideForTest(std::optional<QString> uid);
    // Completes when no secure write is pending.
    static QCoro::Task<void> flushSecureWrites();
    static bool hasPendingSecureWrites();
    // Runs the event loop (without user input) until no secure write is pending or `bound` has passed, and
    // lets the waiters of the finished writes go on; true when none is left. Runs by itself as the program
    // ends, so that a login kept just before quitting reaches the keychain instead of being dropped with
    // the event loop.
    static bool finishSecureWrites(std::chrono::milliseconds bound);
    // How long the end of the program waits for the keychain.
    static constexpr std::chrono::milliseconds kSecureWritesAtQuitBound{3000};
};
