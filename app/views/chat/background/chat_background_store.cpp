#include "app/views/chat/background/chat_background_store.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QPointer>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

#include <chrono>

#include "app/provider/user_info_vm.h"
#include "app/utils/detached_task.h"
#include "app/utils/off_thread.h"
#include "app/utils/sp_util.h"
#include "app/views/chat/background/chat_background_path_notifier.h"
#include "engine/process_state.h"
#include "l10n/s.h"

namespace {

const QLatin1String kKeyBase("chatBackgroundPath_");
const QLatin1String kGuest("guest");
const QLatin1String kRootName("chat_background");
const QLatin1String kFilePrefix("background_");
// Enough of the hash that two ids never meet in practice, short enough for any file system.
constexpr int kHashedNameLength = 40;

struct State {
    std::optional<QString> loadedUid;
    QString documentsOverride;
    std::function<std::int64_t()> clock;
    // Lives while the store follows the signed-in user; deleting it ends the following.
    QPointer<QObject> follower;
};

State &state()
{
    static State s;
    return s;
}

PROCESS_STATE_RESET("ChatBackgroundStore", [] {
    State &s = state();
    s.loadedUid.reset();
    s.documentsOverride.clear();
    s.clock = nullptr;
    delete s.follower.data();
    ChatBackgroundStore::pathNotifier().setValue(std::nullopt);
});

std::int64_t nowMicros()
{
    if (state().clock)
        return state().clock();
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::optional<QString> storedPath(const QString &key)
{
    const QVariant value = SpUtil::store().value(key);
    if (!value.isValid())
        return std::nullopt;
    return value.toString();
}

// Writes (or, for none, removes) the preference and makes it reach the file; false when the store reports
// a failure. A failed write is taken back in memory too, so later reads do not see a value that never
// reached the file.
bool writePreference(const QString &key, const std::optional<QString> &value)
{
    QSettings &store = SpUtil::store();
    const std::optional<QString> before = storedPath(key);
    if (value)
        store.setValue(key, *value);
    else
        store.remove(key);
    store.sync();
    if (store.status() == QSettings::NoError)
        return true;
    if (before)
        store.setValue(key, *before);
    else
        store.remove(key);
    return false;
}

// Whether `path` names an existing file inside the chat_background folder, after resolving links and
// "..": only such files are ever deleted.
bool insideRoot(const QString &path)
{
    const QString root = QFileInfo(ChatBackgroundStore::rootFolder()).canonicalFilePath();
    if (root.isEmpty() || path.isEmpty())
        return false;
    const QFileInfo info(path);
    if (!info.isFile())
        return false;
    return info.canonicalFilePath().startsWith(root + QLatin1Char('/'));
}

} // namespace

ChatBackgroundPathNotifier &ChatBackgroundStore::pathNotifier()
{
    // Never destroyed: surfaces may still be disconnecting from it while the process ends.
    static auto *notifier = new ChatBackgroundPathNotifier();
    return *notifier;
}

std::optional<QString> ChatBackgroundStore::loadedUid()
{
    return state().loadedUid;
}

QString ChatBackgroundStore::currentUid()
{
    return UserInfoVm::instance().currentUser().uid();
}

QString ChatBackgroundStore::_preferenceKey(const QString &uid)
{
    return kKeyBase + (uid.isEmpty() ? QString(kGuest) : uid);
}

QString ChatBackgroundStore::rootFolder()
{
    QString documents = state().documentsOverride;
    if (documents.isEmpty())
        documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        documents = QDir::homePath() + QStringLiteral("/Documents");
    return QDir::cleanPath(documents) + QLatin1Char('/') + kRootName;
}

QString ChatBackgroundStore::folderFor(const QString &uid)
{
    if (uid.isEmpty())
        return kGuest;
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9_-]+$"));
    if (safe.match(uid).hasMatch())
        return uid;
    const QByteArray hash = QCryptographicHash::hash(uid.toUtf8(), QCryptographicHash::Sha256).toHex();
    // The dot keeps these names apart from every id that is used as it is.
    return QStringLiteral("h.") + QString::fromLatin1(hash.left(kHashedNameLength));
}

QCoro::Task<std::optional<QString>> ChatBackgroundStore::load()
{
    State &s = state();
    const QString uid = currentUid();
    if (s.loadedUid != uid) {
        s.loadedUid = uid;
        pathNotifier().setValue(std::nullopt);
    }
    const QString key = _preferenceKey(uid);
    const std::optional<QString> path = storedPath(key);
    if (path && !path->isEmpty() && QFileInfo(*path).isFile()) {
        pathNotifier().setValue(*path);
        co_return *path;
    }
    if (path)
        writePreference(key, std::nullopt); // a stale entry; failing to drop it changes nothing shown
    pathNotifier().setValue(std::nullopt);
    co_return std::nullopt;
}

QCoro::Task<QString> ChatBackgroundStore::saveFromFile(QString file)
{
    const QString uid = currentUid();
    const QString folder = rootFolder() + QLatin1Char('/') + folderFor(uid);
    if (!QDir().mkpath(folder))
        throw ChatBackgroundError(S::current()->chat_background_save_failed().toStdString());
    std::int64_t stamp = nowMicros();
    QString target;
    do {
        target = folder + QLatin1Char('/') + kFilePrefix + QString::number(stamp++);
    } while (QFileInfo::exists(target));

    auto copying =
        off_thread::run([file, target] { return QFile::copy(file, target); }); // docs/coroutines.md
    const bool copied = co_await std::move(copying);
    if (!copied)
        throw ChatBackgroundError(S::current()->chat_background_save_failed().toStdString());

    const QString key = _preferenceKey(uid);
    const std::optional<QString> old = storedPath(key);
    if (!writePreference(key, target)) {
        QFile::remove(target);
        throw ChatBackgroundError(S::current()->chat_background_save_failed().toStdString());
    }
    // Another user may have signed in during the copy: their screens must not show this picture.
    if (currentUid() == uid) {
        state().loadedUid = uid;
        pathNotifier().setValue(target);
    }
    if (old && *old != target && insideRoot(*old))
        QFile::remove(*old);
    co_return target;
}

QCoro::Task<void> ChatBackgroundStore::clear()
{
    const QString uid = currentUid();
    const QString key = _preferenceKey(uid);
    const std::optional<QString> path = storedPath(key);
    if (path && !writePreference(key, std::nullopt))
        throw ChatBackgroundError(S::current()->chat_background_clear_failed().toStdString());
    state().loadedUid = uid;
    pathNotifier().setValue(std::nullopt);
    if (path && insideRoot(*path) && !QFile::remove(*path))
        throw ChatBackgroundError(S::current()->chat_background_clear_failed().toStdString());
    co_return;
}

void ChatBackgroundStore::followSignedInUser()
{
    State &s = state();
    if (s.follower)
        return;
    s.follower = new QObject();
    QObject::connect(&UserInfoVm::instance(), &UserInfoVm::changed, s.follower, [] {
        if (state().loadedUid != currentUid())
            startDetached(load(), "ChatBackgroundStore: load for the signed-in user");
    });
}

bool ChatBackgroundStore::followsSignedInUser()
{
    return !state().follower.isNull();
}

void ChatBackgroundStore::setDocumentsFolderForTest(const QString &folder)
{
    state().documentsOverride = folder;
}

void ChatBackgroundStore::setClockForTest(std::function<std::int64_t()> nowMicros)
{
    state().clock = std::move(nowMicros);
}
