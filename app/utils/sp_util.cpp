#include "app/utils/sp_util.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QHash>
#include <QMetaObject>
#include <QObject>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

#include <chrono>

#include <qcoro/qcorosignal.h>

#include "app/desktop/desktop_diagnostics.h"
#include "app/provider/user_info_vm.h"
#include "app/utils/detached_task.h"
#include "app/utils/in_memory_secure_store.h"
#include "app/utils/keychain_secure_store.h"
#include "app/utils/snack_bar.h"
#include "app/utils/utils.h"
#include "engine/process_state.h"
#include "l10n/s.h"

namespace {

const char kKeychainService[] = "telvi-desktop";
// The word after "<user id>_" in the per-user bubble key.
const char kAirBubblesKeyBase[] = "airBubbles";

// Tells waiting setters that the secure writes of a key went through (or failed).
class SecureWriteSignals : public QObject {
    Q_OBJECT
signals:
    void drained(const QString &key);
};

struct State {
    QString settingsPath;
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<SecureStore> secure;
    // The secrets as the app sees them: a value here wins over the store (nullopt = known absent).
    QHash<QString, std::optional<QString>> mirror;
    // The newest value still to be written per key (nullopt = remove the entry).
    QHash<QString, std::optional<QString>> pending;
    QSet<QString> inFlight;
    // Whether the store kept the last value written per key.
    QHash<QString, bool> lastWriteKept;
    SecureWriteSignals notifier;
    std::optional<QString> uidOverride;
    bool unavailableReported = false;
    bool loginNotKeptShown = false;
    // Bumped by resetForTest so writers of an old store stop touching the new one.
    quint64 generation = 0;
    // The wait for unfinished writes when the program ends.
    QMetaObject::Connection quitConnection;
};

State &state()
{
    static State s;
    return s;
}

// The default settings file, nothing mirrored or pending, no user id override. The secrets go to an empty
// in-memory store: a test must never reach the machine's keychain. Under QStandardPaths' test mode the
// default file belongs to the test run, so it starts empty as in a fresh run.
PROCESS_STATE_RESET("SpUtil", [] {
    SpUtil::resetForTest(QString(), std::make_unique<InMemorySecureStore>());
    SpUtil::setCurrentUserUidOverrideForTest(std::nullopt);
    if (QStandardPaths::isTestModeEnabled())
        SpUtil::store().clear();
});

QString defaultSettingsPath()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (dir.isEmpty())
        dir = QDir::homePath() + QStringLiteral("/.config");
    return dir + QStringLiteral("/preferences.ini");
}

void reportSecureStoreUnavailable()
{
    // One line per run: the user signs in again next launch, which is what support needs to know.
    if (state().unavailableReported)
        return;
    state().unavailableReported = true;
    DesktopDiagnostics::instance().record(QString::fromLatin1(SpUtil::kSecureStoreUnavailableEvent));
}

QCoro::Task<std::optional<QString>> readSecure(QString key)
{
    State &s = state();
    if (s.mirror.contains(key))
        co_return s.mirror.value(key);
    const quint64 generation = s.generation;
    const SecureStore::ReadResult result = co_await SpUtil::secureStore().read(key);
    if (generation != s.generation || s.mirror.contains(key))
        co_return s.mirror.value(key); // written (or reset) while the store answered: the app's value wins
    std::optional<QString> value;
    if (result.status == SecureStore::Status::Found)
        value = result.value;
    else if (result.status == SecureStore::Status::Unavailable)
        reportSecureStoreUnavailable();
    s.mirror.insert(key, value);
    co_return value;
}

// Writes the newest pending value of `key` until none is left; only one writer per key runs.
QCoro::Task<void> pumpSecureWrites(QString key)
{
    State &s = state();
    const quint64 generation = s.generation;
    s.inFlight.insert(key);
    while (generation == s.generation && s.pending.contains(key)) {
        const std::optional<QString> value = s.pending.take(key);
        SecureStore &store = SpUtil::secureStore();
        const bool ok = value ? co_await store.write(key, *value) : co_await store.remove(key);
        if (generation != s.generation)
            break;
        s.lastWriteKept.insert(key, ok);
        if (!ok)
            reportSecureStoreUnavailable();
    }
    if (generation == s.generation) {
        s.inFlight.remove(key);
        emit s.notifier.drained(key);
    }
}

bool isSecureWritePending(const QString &key)
{
    return state().inFlight.contains(key) || state().pending.contains(key);
}

// Updates the mirror at once (every later read sees it) and lets the store follow.
void enqueueSecureWrite(const QString &key, std::optional<QString> value)
{
    State &s = state();
    s.mirror.insert(key, value);
    s.pending.insert(key, value);
    if (!s.quitConnection) {
        if (QCoreApplication *app = QCoreApplication::instance()) {
            // The event loop has stopped by then; the keychain's answers still need one.
            s.quitConnection = QObject::connect(
                app, &QCoreApplication::aboutToQuit, &s.notifier,
                [] { SpUtil::finishSecureWrites(SpUtil::kSecureWritesAtQuitBound); }, Qt::DirectConnection);
        }
    }
    if (!s.inFlight.contains(key))
        startDetached(pumpSecureWrites(key), "secure preference write");
}

QCoro::Task<void> waitForSecureKey(QString key)
{
    while (isSecureWritePending(key)) {
        const quint64 generation = state().generation;
        // The awaiter is named first: g++ 12 may destroy a temporary inside a co_await expression twice.
        auto drained = qCoro(&state().notifier, &SecureWriteSignals::drained);
        co_await std::move(drained);
        if (generation != state().generation)
            co_return;
    }
}

// Answers whether the store kept the key's newest value (a write queued later for the same key supersedes
// this one, so its outcome is the answer). A reset of the store meanwhile counts as not kept.
QCoro::Task<bool> writeSecure(QString key, std::optional<QString> value)
{
    const quint64 generation = state().generation;
    enqueueSecureWrite(key, std::move(value));
    co_await waitForSecureKey(key);
    co_return generation == state().generation &&state().lastWriteKept.value(key, false);
}

void setPlain(const QString &key, const QVariant &value)
{
    SpUtil::store().setValue(key, value);
}

std::optional<QString> plainText(const QString &key)
{
    const QVariant v = SpUtil::store().value(key);
    if (!v.isValid())
        return std::nullopt;
    return v.toString();
}

bool plainFlag(const QString &key, bool fallback)
{
    const QVariant v = SpUtil::store().value(key);
    if (!v.isValid())
        return fallback;
    return v.toBool();
}

// The store, or SpUtilStoreError when its file cannot be read or written.
QSettings &checkedStore()
{
    QSettings &store = SpUtil::store();
    if (store.status() != QSettings::NoError)
        throw SpUtilStoreError("preferences store unavailable");
    return store;
}

} // namespace

QSettings &SpUtil::store()
{
    State &s = state();
    if (!s.settings) {
        if (s.settingsPath.isEmpty())
            s.settingsPath = defaultSettingsPath();
        s.settings = std::make_unique<QSettings>(s.settingsPath, QSettings::IniFormat);
    }
    return *s.settings;
}

QString SpUtil::settingsFilePath()
{
    return store().fileName();
}

SecureStore &SpUtil::secureStore()
{
    State &s = state();
    if (!s.secure)
        s.secure = std::make_unique<KeychainSecureStore>(QString::fromLatin1(kKeychainService));
    return *s.secure;
}

void SpUtil::resetForTest(const QString &settingsPath, std::unique_ptr<SecureStore> secure)
{
    State &s = state();
    ++s.generation;
    if (s.settings)
        s.settings->sync();
    s.settings.reset();
    s.settingsPath = settingsPath;
    s.secure = std::move(secure);
    s.mirror.clear();
    s.pending.clear();
    s.inFlight.clear();
    s.lastWriteKept.clear();
    s.unavailableReported = false;
    s.loginNotKeptShown = false;
    emit s.notifier.drained(QString());
}

void SpUtil::setCurrentUserUidOverrideForTest(std::optional<QString> uid)
{
    state().uidOverride = std::move(uid);
}

bool SpUtil::hasPendingSecureWrites()
{
    return !state().inFlight.isEmpty() || !state().pending.isEmpty();
}

QCoro::Task<void> SpUtil::flushSecureWrites()
{
    while (hasPendingSecureWrites()) {
        const quint64 generation = state().generation;
        auto drained = qCoro(&state().notifier, &SecureWriteSignals::drained);
        co_await std::move(drained);
        if (generation != state().generation)
            co_return;
    }
}

bool SpUtil::finishSecureWrites(std::chrono::milliseconds bound)
{
    const QDeadlineTimer deadline(bound);
    bool last = false;
    while (!last) {
        last = !hasPendingSecureWrites() || deadline.hasExpired();
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        // Queued: whoever waited for the write goes on from a queued call too, and so before this.
        QObject::connect(&state().notifier, &SecureWriteSignals::drained, &loop, &QEventLoop::quit,
                         Qt::QueuedConnection);
        if (last) // one pass over the calls queued so far, so that no waiter of a finished write stays behind
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        else
            limit.start(std::chrono::ceil<std::chrono::milliseconds>(deadline.remainingTimeAsDuration()));
        // -1: no loop can run here (the application is being told to quit); do not spin.
        if (loop.exec(QEventLoop::ExcludeUserInputEvents) < 0)
            break;
    }
    return !hasPendingSecureWrites();
}

QString SpUtil::currentUserUid()
{
    if (state().uidOverride)
        return *state().uidOverride;
    return UserInfoVm::instance().currentUser().uid();
}

QString SpUtil::messageNotifyKey(const QString &conversationId, const QString &userUid, int chatType)
{
    return userUid + QLatin1String(kMessageNotify) + QString::number(chatType) + QLatin1Char(':') +
           conversationId;
}

QString SpUtil::legacyMessageNotifyKey(const QString &conversationId, const QString &userUid)
{
    return userUid + QLatin1String(kMessageNotify) + conversationId;
}

QString SpUtil::globalMessageNotifyKey()
{
    return currentUserUid() + QLatin1String(kMessageNotify);
}

QString SpUtil::groupMuteKey(const QString &groupId)
{
    return currentUserUid() + QLatin1String(kGroupMute) + groupId;
}

QString SpUtil::sessionPreferencesMigratedKey(const QString &userUid)
{
    return QLatin1String(kSessionPreferencesMigrated) + userUid;
}

QString SpUtil::airBubblesKey()
{
    const QString uid = currentUserUid();
    if (uid.isEmpty())
        return QString::fromLatin1(kAirBubbles);
    return uid + QLatin1Char('_') + QLatin1String(kAirBubblesKeyBase);
}

QCoro::Task<std::optional<AuthedInfo>> SpUtil::getUserLoginInfo()
{
    // Keys are named before the co_await: g++ 12 may destroy temporaries inside it twice.
    const QString key = QString::fromLatin1(kUserLoginInfo);
    const std::optional<QString> text = co_await readSecure(key);
    if (Utils::isEmpty(text))
        co_return std::nullopt;
    QString error;
    auto info = AuthedInfo::fromJsonText(*text, &error);
    if (!info)
        throw SpUtilFormatError(error.toStdString());
    co_return info;
}

QCoro::Task<bool> SpUtil::saveUserLoginInfo(QString json)
{
    const QString key = QString::fromLatin1(kUserLoginInfo);
    const bool kept = co_await writeSecure(key, std::move(json));
    co_return kept;
}

void SpUtil::clearUserInfo()
{
    // The mirror keeps "" (reads see no login at once); the keychain entry itself is deleted.
    const QString key = QString::fromLatin1(kUserLoginInfo);
    enqueueSecureWrite(key, std::nullopt);
    state().mirror.insert(key, QString());
    setPlain(QString::fromLatin1(kUserToken), QString());
}

QCoro::Task<std::optional<QString>> SpUtil::getSwitchAccount()
{
    const QString key = QString::fromLatin1(kSwitchAccount);
    std::optional<QString> text = co_await readSecure(key);
    co_return text;
}

QCoro::Task<bool> SpUtil::saveSwitchAccount(QString json)
{
    const QString key = QString::fromLatin1(kSwitchAccount);
    const bool kept = co_await writeSecure(key, std::move(json));
    co_return kept;
}

void SpUtil::noticeLoginNotKept()
{
    State &s = state();
    if (s.loginNotKeptShown)
        return;
    s.loginNotKeptShown = true;
    SnackBar::show(S::current()->keychain_login_not_kept(), kLoginNotKeptSnackDuration);
}

QCoro::Task<bool> SpUtil::getMessageNotify(QString conversationId, int chatType,
                                           std::optional<QString> userUid)
{
    const QString uid = userUid ? *userUid : currentUserUid();
    const QVariant own = store().value(messageNotifyKey(conversationId, uid, chatType));
    if (own.isValid())
        co_return own.toBool();
    // Written before the chat type was part of the key: the value stands until the conversation's own is
    // written (by the user, or by the next conversation sync).
    co_return plainFlag(legacyMessageNotifyKey(conversationId, uid), false);
}

QCoro::Task<void> SpUtil::setMessageNotify(QString conversationId, int chatType, bool value, QString userUid)
{
    setPlain(messageNotifyKey(conversationId, userUid, chatType), value);
    co_return;
}

QCoro::Task<bool> SpUtil::getGlobalMessageNotify()
{
    co_return plainFlag(globalMessageNotifyKey(), true);
}

QCoro::Task<void> SpUtil::setGlobalMessageNotify(bool value)
{
    setPlain(globalMessageNotifyKey(), value);
    co_return;
}

QCoro::Task<bool> SpUtil::getGroupMute(QString groupId)
{
    co_return plainFlag(groupMuteKey(groupId), false);
}

QCoro::Task<void> SpUtil::setGroupMute(QString groupId, bool value)
{
    setPlain(groupMuteKey(groupId), value);
    co_return;
}

QCoro::Task<void> SpUtil::markSessionPreferencesMigrated(QString userUid)
{
    setPlain(sessionPreferencesMigratedKey(userUid), true);
    co_return;
}

QCoro::Task<bool> SpUtil::hasMigratedSessionPreferences(QString userUid)
{
    co_return plainFlag(sessionPreferencesMigratedKey(userUid), false);
}

QCoro::Task<std::optional<QString>> SpUtil::getDismissedAppAnnouncementVersion()
{
    co_return plainText(QString::fromLatin1(kAppAnnouncementDismissedVersion));
}

QCoro::Task<void> SpUtil::saveDismissedAppAnnouncementVersion(QString version)
{
    setPlain(QString::fromLatin1(kAppAnnouncementDismissedVersion), version);
    co_return;
}

QCoro::Task<int> SpUtil::getAirBubbles()
{
    const std::optional<QString> text = plainText(airBubblesKey());
    if (!text)
        co_return -1;
    bool ok = false;
    const int value = text->toInt(&ok, 10);
    co_return ok ? value : -1;
}

QCoro::Task<void> SpUtil::saveAirBubbles(int bubble)
{
    setPlain(airBubblesKey(), QString::number(bubble));
    co_return;
}

QCoro::Task<std::optional<QString>> SpUtil::getLocation()
{
    co_return plainText(QString::fromLatin1(kLocation));
}

QCoro::Task<void> SpUtil::saveLocation(QString location)
{
    setPlain(QString::fromLatin1(kLocation), location);
    co_return;
}

QCoro::Task<std::optional<QString>> SpUtil::getSwitchCircle()
{
    co_return plainText(QString::fromLatin1(kSelectCircle));
}

QCoro::Task<void> SpUtil::saveSwitchCircle(QString circle)
{
    setPlain(QString::fromLatin1(kSelectCircle), circle);
    co_return;
}

QCoro::Task<double> SpUtil::getChangeFontSize()
{
    const QVariant v = store().value(QString::fromLatin1(kChangeFontSize));
    bool ok = false;
    const double value = v.isValid() ? v.toDouble(&ok) : 0.0;
    co_return ok ? value : 0.0;
}

QCoro::Task<void> SpUtil::saveChangeFontSize(double offset)
{
    setPlain(QString::fromLatin1(kChangeFontSize), offset);
    co_return;
}

QCoro::Task<QString> SpUtil::getLanguageType()
{
    co_return plainText(QString::fromLatin1(kLanguage)).value_or(QStringLiteral("zh"));
}

QCoro::Task<void> SpUtil::saveLanguageType(QString language)
{
    setPlain(QString::fromLatin1(kLanguage), language);
    co_return;
}

std::optional<QString> SpUtil::getThemeMode()
{
    return plainText(QString::fromLatin1(kThemeMode));
}

void SpUtil::saveThemeMode(const QString &mode)
{
    setPlain(QString::fromLatin1(kThemeMode), mode);
}

std::optional<QString> SpUtil::getThemeOwnMode()
{
    return plainText(QString::fromLatin1(kThemeOwnMode));
}

void SpUtil::saveThemeOwnMode(const QString &mode)
{
    setPlain(QString::fromLatin1(kThemeOwnMode), mode);
}

QCoro::Task<bool> SpUtil::getYouthModeEnabled()
{
    const QVariant value = checkedStore().value(QString::fromLatin1(kYouthModeEnabled));
    co_return value.isValid() ? value.toBool() : false;
}

QCoro::Task<QString> SpUtil::getYouthModePinHash()
{
    const QVariant value = checkedStore().value(QString::fromLatin1(kYouthModePinHash));
    co_return value.isValid() ? value.toString() : QString();
}

QCoro::Task<QString> SpUtil::getYouthModeUsageDate()
{
    const QVariant value = checkedStore().value(QString::fromLatin1(kYouthModeUsageDate));
    co_return value.isValid() ? value.toString() : QString();
}

QCoro::Task<qint64> SpUtil::getYouthModeUsageSeconds()
{
    const QVariant value = checkedStore().value(QString::fromLatin1(kYouthModeUsageSeconds));
    bool ok = false;
    const qint64 seconds = value.toLongLong(&ok);
    co_return value.isValid() && ok ? seconds : 0;
}

QCoro::Task<void> SpUtil::saveYouthModeEnabled(bool enabled)
{
    checkedStore().setValue(QString::fromLatin1(kYouthModeEnabled), enabled);
    co_return;
}

QCoro::Task<void> SpUtil::saveYouthModePinHash(QString hash)
{
    checkedStore().setValue(QString::fromLatin1(kYouthModePinHash), hash);
    co_return;
}

QCoro::Task<void> SpUtil::saveYouthModeUsageDate(QString date)
{
    checkedStore().setValue(QString::fromLatin1(kYouthModeUsageDate), date);
    co_return;
}

QCoro::Task<void> SpUtil::saveYouthModeUsageSeconds(qint64 seconds)
{
    checkedStore().setValue(QString::fromLatin1(kYouthModeUsageSeconds), seconds);
    co_return;
}

#include "sp_util.moc"
