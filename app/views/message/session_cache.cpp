#include "app/views/message/session_cache.h"

#include <QDebug>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <optional>
#include <stdexcept>
#include <vector>

#include "app/utils/app_database_io.h"
#include "app/utils/detached_task.h"
#include "app/utils/shared_outcome.h"
#include "app/utils/ui_clock.h"

namespace {

struct PendingRow {
    QString owner;
    QString key;
    QString payload;
};

SharedOutcome<void> completedOutcome()
{
    SharedOutcome<void> done;
    done.complete();
    return done;
}

} // namespace

struct SessionCache::State {
    PathProvider path;
    const app_database_io::DatabaseFactory *factory = nullptr;
    QString connection;
    bool opened = false;

    SharedOutcome<void> flushFuture = completedOutcome();
    std::optional<SharedOutcome<void>> flushCompleter;
    std::vector<PendingRow> pending;
    QHash<QPair<QString, QString>, size_t> pendingIndex;
    bool draining = false;
    // The owner dropped this cache: pending passes finish without touching the file.
    bool closed = false;
    int passes = 0;

    ~State()
    {
        if (connection.isEmpty())
            return;
        {
            QSqlDatabase db = QSqlDatabase::database(connection, false);
            if (db.isValid())
                db.close();
        }
        QSqlDatabase::removeDatabase(connection);
    }

    void forgetConnection()
    {
        opened = false;
        {
            QSqlDatabase db = QSqlDatabase::database(connection, false);
            if (db.isValid())
                db.close();
        }
        QSqlDatabase::removeDatabase(connection);
    }

    // The open database, created with its one table when new; throws when it cannot be opened, and the
    // next caller tries again.
    QSqlDatabase database()
    {
        if (closed)
            throw std::runtime_error("the conversation cache was dropped");
        if (opened)
            return QSqlDatabase::database(connection, false);
        try {
            const QString file =
                path ? path() : app_database_io::getAppDatabasePath(QString::fromLatin1(kFileName));
            const auto &opener = factory ? *factory : app_database_io::_windowsDatabaseFactory();
            QSqlDatabase db = opener.open(file, connection);
            if (!db.isOpen())
                throw std::runtime_error(db.lastError().text().toStdString());
            QSqlQuery version(db);
            if (!version.exec(QStringLiteral("PRAGMA user_version")) || !version.next())
                throw std::runtime_error(version.lastError().text().toStdString());
            if (version.value(0).toInt() == 0) {
                if (!db.transaction())
                    throw std::runtime_error(db.lastError().text().toStdString());
                QSqlQuery create(db);
                if (!create.exec(QString::fromLatin1(kCreateStatement)) ||
                    !create.exec(QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion))) {
                    const QString error = create.lastError().text();
                    db.rollback();
                    throw std::runtime_error(error.toStdString());
                }
                if (!db.commit())
                    throw std::runtime_error(db.lastError().text().toStdString());
            }
            opened = true;
            return db;
        } catch (...) {
            forgetConnection();
            throw;
        }
    }

    void writePass(const std::vector<PendingRow> &rows)
    {
        QSqlDatabase db = database();
        if (!db.transaction())
            throw std::runtime_error(db.lastError().text().toStdString());
        QSqlQuery insert(db);
        const bool prepared = insert.prepare(QStringLiteral(
            "INSERT OR REPLACE INTO conversations (owner, conversation_key, payload) VALUES (?, ?, ?)"));
        bool ok = prepared;
        for (size_t i = 0; ok && i < rows.size(); ++i) {
            insert.bindValue(0, rows[i].owner);
            insert.bindValue(1, rows[i].key);
            insert.bindValue(2, rows[i].payload);
            ok = insert.exec();
        }
        if (!ok) {
            const QString error = insert.lastError().text();
            db.rollback();
            throw std::runtime_error(error.toStdString());
        }
        if (!db.commit()) {
            const QString error = db.lastError().text();
            db.rollback();
            throw std::runtime_error(error.toStdString());
        }
    }

    static QCoro::Task<void> drain(std::shared_ptr<State> self)
    {
        while (self->flushCompleter) {
            auto pause = ui_clock::sleep(kFlushDelay);
            co_await std::move(pause);
            SharedOutcome<void> taken = *self->flushCompleter;
            self->flushCompleter.reset();
            std::vector<PendingRow> rows = std::move(self->pending);
            self->pending.clear();
            self->pendingIndex.clear();
            try {
                if (!self->closed)
                    self->writePass(rows);
            } catch (const std::exception &e) {
                qDebug().noquote() << QStringLiteral("会话缓存写入失败，后续同步会重试") << e.what();
            }
            ++self->passes;
            taken.complete();
        }
        self->draining = false;
    }
};

SessionCache::SessionCache(PathProvider path, const app_database_io::DatabaseFactory *factory)
    : d(std::make_shared<State>())
{
    d->path = std::move(path);
    d->factory = factory;
    d->connection = QStringLiteral("session_cache_") + QUuid::createUuid().toString(QUuid::Id128);
}

SessionCache::~SessionCache()
{
    // A flush still waiting holds the state; it must not write to a file that may be gone by then.
    d->closed = true;
    d->forgetConnection();
}

QCoro::Task<void> SessionCache::write(QString owner, QList<SessionEntity> records)
{
    for (const SessionEntity &record : records) {
        PendingRow row{owner, record.cacheKey(), json_util::dump(record.toJson())};
        const QPair<QString, QString> pair(row.owner, row.key);
        const auto found = d->pendingIndex.constFind(pair);
        if (found != d->pendingIndex.cend()) {
            d->pending[*found] = std::move(row);
        } else {
            d->pendingIndex.insert(pair, d->pending.size());
            d->pending.push_back(std::move(row));
        }
    }
    if (!records.isEmpty()) {
        if (!d->flushCompleter) {
            d->flushCompleter = SharedOutcome<void>();
            d->flushFuture = *d->flushCompleter;
        }
        if (!d->draining) {
            d->draining = true;
            startDetached(State::drain(d), "SessionCache::flush");
        }
    }
    SharedOutcome<void> flushed = d->flushFuture;
    co_await flushed;
}

QCoro::Task<QList<SessionEntity>> SessionCache::read(QString owner)
{
    std::shared_ptr<State> self = d;
    SharedOutcome<void> flushed = self->flushFuture;
    co_await flushed;
    QSqlDatabase db = self->database();
    QSqlQuery query(db);
    if (!query.prepare(QStringLiteral("SELECT payload FROM conversations WHERE owner = ?")))
        throw std::runtime_error(query.lastError().text().toStdString());
    query.bindValue(0, owner);
    if (!query.exec())
        throw std::runtime_error(query.lastError().text().toStdString());
    QList<QVariant> payloads;
    while (query.next())
        payloads.append(query.value(0));
    co_return decodeRows(payloads);
}

QList<SessionEntity> SessionCache::decodeRows(const QList<QVariant> &payloads)
{
    QList<SessionEntity> records;
    records.reserve(payloads.size());
    for (const QVariant &payload : payloads) {
        try {
            if (payload.metaType() != QMetaType::fromType<QString>())
                throw SessionFormatError("Invalid conversation cache payload");
            const auto json = json_util::parse(payload.toString());
            if (!json)
                throw SessionFormatError("Invalid conversation cache payload JSON");
            SessionEntity record = SessionEntity::fromJson(*json);
            if (record.idText().trimmed().isEmpty())
                throw SessionFormatError("Missing conversation ID");
            records.append(std::move(record));
        } catch (const SessionFormatError &e) {
            qDebug().noquote() << QStringLiteral("忽略损坏的会话缓存") << e.what();
        }
    }
    return records;
}

int SessionCache::flushPasses() const
{
    return d->passes;
}
