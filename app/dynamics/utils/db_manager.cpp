/*
 * Opens and hands out one SQLite connection at a time, for the file of the signed-in user. A
 * request returns the open connection if the user is unchanged; otherwise it closes the old one
 * and starts an opening that concurrent callers share. Opening prepares the file's permissions,
 * creates the tables in a transaction and only then marks the connection as open. A failure undoes
 * the attempt, reaches the waiting callers as an exception and leaves the next request free to try
 * again.
 */
#include "app/dynamics/utils/db_manager.h"

#include <QDebug>
#include <QFile>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

#include <optional>
#include <stdexcept>

#include "app/provider/user_info_vm.h"
#include "app/utils/app_database_io.h"
#include "app/utils/shared_outcome.h"
#include "engine/process_state.h"

namespace {

// filesPath, categoryName and categoryId are NOT NULL without a default, so an insert must supply
// them. The default createTime is a local-time text, not an epoch number.
constexpr const char *kCreateDraftNotes = "CREATE TABLE IF NOT EXISTS draft_notes ("
                                          "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                          "title TEXT DEFAULT NULL, "
                                          "content TEXT DEFAULT NULL, "
                                          "type INTEGER DEFAULT 0, "
                                          "filesPath TEXT NOT NULL, "
                                          "coverPath TEXT DEFAULT NULL, "
                                          "authority INTEGER DEFAULT 0, "
                                          "address TEXT DEFAULT NULL, "
                                          "articleType INTEGER DEFAULT 0, "
                                          "createTime TIMESTAMP DEFAULT (datetime('now', 'localtime')), "
                                          "categoryName TEXT NOT NULL, "
                                          "categoryId TEXT NOT NULL, "
                                          "longitude REAL DEFAULT 0, "
                                          "latitude REAL DEFAULT 0, "
                                          "selectName TEXT DEFAULT NULL, "
                                          "selectUserId TEXT DEFAULT NULL, "
                                          "selectGroupId TEXT DEFAULT NULL, "
                                          "selectGroupName TEXT DEFAULT NULL, "
                                          "selectGoodsId TEXT DEFAULT NULL, "
                                          "selectGoodsName TEXT DEFAULT NULL, "
                                          "selectGoodsImg TEXT DEFAULT NULL)";

// The UNIQUE on content is what lets INSERT OR REPLACE keep one row per keyword.
constexpr const char *kCreateSearchHistory = "CREATE TABLE IF NOT EXISTS search_history ("
                                             "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                             "content TEXT UNIQUE, "
                                             "updateTime INTEGER)";

[[noreturn]] void fail(const QSqlError &error)
{
    throw std::runtime_error(error.text().toStdString());
}

void exec(QSqlDatabase &db, const char *statement)
{
    QSqlQuery query(db);
    if (!query.exec(QString::fromLatin1(statement)))
        fail(query.lastError());
}

// Drafts hold what the user wrote: the file and the journal SQLite makes beside it (which takes the main
// file's mode) are the owner's only.
void makeOwnerOnly(const QString &path)
{
    constexpr QFileDevice::Permissions kOwner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QFile file(path);
    if (!file.exists()) {
        // The file is created here with its restricted mode, before SQLite opens it, so it does
        // not exist with wider access first. SQLite accepts an empty file as a new database.
        if (!file.open(QIODevice::WriteOnly, kOwner))
            throw std::runtime_error(
                QStringLiteral("cannot create %1: %2").arg(path, file.errorString()).toStdString());
        file.close();
    }
    for (const QString &companion : {path, path + QStringLiteral("-journal"), path + QStringLiteral("-wal"),
                                     path + QStringLiteral("-shm")}) {
        // Companion files exist only at times, so missing ones are skipped.
        if (QFile::exists(companion))
            QFile::setPermissions(companion, kOwner);
    }
}

} // namespace

struct DBManager::State {
    // The user whose file is open (or being opened) and its connection.
    QString uid;
    QString connection;
    // Set only after a complete opening; uid alone may already name a user whose file is still
    // being opened.
    bool open = false;
    // Lets callers that arrive during an opening wait for the same run instead of starting a
    // second one on the same connection name.
    std::optional<SharedOutcome<QSqlDatabase>> opening;
    // Counts attempts that reached the driver, failed ones included; close leaves it as it is.
    int openings = 0;
};

DBManager::DBManager() : d(std::make_unique<State>()) {}

DBManager::~DBManager() = default;

DBManager &DBManager::instance()
{
    static DBManager manager;
    return manager;
}

PROCESS_STATE_RESET("DBManager", [] { DBManager::instance().close(); });

bool DBManager::isPlainFileNamePart(const QString &part)
{
    // The id becomes part of a file name. No slash or dot matches, so it cannot change the folder
    // or the extension, and an empty id fails too.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    return plain.match(part).hasMatch();
}

int DBManager::openings() const
{
    return d->openings;
}

void DBManager::close()
{
    // The finished opening holds a copy of the handle; it goes first so the connection can be removed.
    d->opening.reset();
    if (d->open || !d->connection.isEmpty()) {
        {
            // The handle lives in its own block because Qt wants no copy of it left when the
            // connection is removed. The false keeps this lookup from reopening a closed
            // connection.
            QSqlDatabase db = QSqlDatabase::database(d->connection, false);
            if (db.isValid())
                db.close();
        }
        QSqlDatabase::removeDatabase(d->connection);
    }
    d->open = false;
    d->uid.clear();
    d->connection.clear();
}

QCoro::Task<QString> DBManager::getDatabasePath()
{
    const QString uid = UserInfoVm::instance().currentUser().uid();
    if (!isPlainFileNamePart(uid))
        throw std::runtime_error("no signed-in user with a usable id");
    co_return app_database_io::getAppDatabasePath(QString::fromLatin1(kFilePrefix) + QLatin1Char('_') + uid +
                                                  QStringLiteral(".db"));
}

void DBManager::_createTables(QSqlDatabase &db, int version)
{
    Q_UNUSED(version);
    exec(db, kCreateDraftNotes);
    exec(db, kCreateSearchHistory);
}

QCoro::Task<QSqlDatabase> DBManager::init()
{
    const QString uid = UserInfoVm::instance().currentUser().uid();
    const QString path = co_await getDatabasePath();
    makeOwnerOnly(path);
    const QString connection = QStringLiteral("dynamics_db_") + uid;
    QSqlDatabase db = app_database_io::_windowsDatabaseFactory().open(path, connection);
    // Counted before the open test, so an opening that fails right after this still counts.
    ++d->openings;
    try {
        if (!db.isOpen())
            fail(db.lastError());
        // Table creation and the version number commit together; a break between them leaves
        // version 0, and the next opening creates the tables again.
        if (!db.transaction())
            fail(db.lastError());
        try {
            QSqlQuery version(db);
            if (!version.exec(QStringLiteral("PRAGMA user_version")) || !version.next())
                fail(version.lastError());
            const int existing = version.value(0).toInt();
            // Ends the read, so that it is not still active when the tables are created and the
            // transaction commits.
            version.finish();
            // SQLite reports 0 for a file whose version was never set, which marks it as new.
            if (existing == 0)
                _createTables(db, kVersion);
            // A file of an earlier version only has its version raised: there is no upgrade step.
            if (existing < kVersion) {
                QSqlQuery raise(db);
                if (!raise.exec(QStringLiteral("PRAGMA user_version = %1").arg(kVersion)))
                    fail(raise.lastError());
            }
            if (!db.commit())
                fail(db.lastError());
        } catch (...) {
            db.rollback();
            throw;
        }
    } catch (...) {
        db.close();
        // Drops this function's own handle before the removal; the queries of the inner block are
        // already gone by then.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connection);
        throw;
    }
    // Repeated because opening and writing may have created companion files since the first call.
    makeOwnerOnly(path);
    d->uid = uid;
    d->connection = connection;
    d->open = true;
    co_return db;
}

QCoro::Task<QSqlDatabase> DBManager::database()
{
    const QString uid = UserInfoVm::instance().currentUser().uid();
    // The usual path: the named connection is looked up again without being reopened.
    if (d->open && d->uid == uid)
        co_return QSqlDatabase::database(d->connection, false);
    // Reached on first use, after a failure or after a change of user. If A's file is open and B
    // signs in, A's connection is closed and removed, so handles given out for A must not be used
    // any longer.
    if (!d->opening || d->uid != uid) {
        // Another user's file (or none) is open: close it before opening the current user's.
        close();
        // Set before the opening starts, so a second call for the same user finds a match and
        // joins it instead of closing it.
        d->uid = uid;
        d->opening = SharedOutcome<QSqlDatabase>::run([this] { return init(); });
    }
    // A copy of its own keeps the shared result alive if close or another caller resets the member
    // during the wait.
    SharedOutcome<QSqlDatabase> opening = *d->opening;
    try {
        QSqlDatabase db = co_await opening;
        co_return db;
    } catch (...) {
        // A failed opening is forgotten, so the next call tries again.
        if (d->opening && d->opening->sharesStateWith(opening)) {
            d->opening.reset();
            // With no file open, the id would name a user who has no connection.
            if (!d->open)
                d->uid.clear();
        }
        throw;
    }
}

QCoro::Task<void> DBManager::createSearchHistoryTable()
{
    QSqlDatabase db = co_await database();
    // Opening creates tables only in a file of version 0; this adds the history table to a later
    // file that lacks it and changes nothing where it exists.
    exec(db, kCreateSearchHistory);
}
