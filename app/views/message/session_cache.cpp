#include "app/views/message/session_cache.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFuture>
#include <QFutureWatcher>
#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QPromise>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUuid>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "app/utils/app_database_io.h"
#include "app/utils/detached_task.h"
#include "app/utils/future_awaiter.h"
#include "app/utils/shared_outcome.h"
#include "app/utils/ui_clock.h"

namespace {

// A row waiting for the next flush. The record is turned into its payload only when the pass is written,
// so a conversation changed many times within one window is serialised once.
struct PendingRow {
    QString owner;
    QString key;
    SessionEntity record;
};

SharedOutcome<void> completedOutcome()
{
    SharedOutcome<void> done;
    done.complete();
    return done;
}

// What a read brings back from the cache's thread: the payloads, or why there are none.
struct ReadAnswer {
    QList<QVariant> payloads;
    std::optional<QString> error;
};

// The cache's own thread: the jobs handed to it run there one after another, in the order they came. It
// stays the same thread from the first job to stop(), so the connection made on it is used and closed there
// only (a pool's thread is retired by a wait for the pool and another one takes the next job; SQL connections
// cannot move between threads). It starts with the first job. After stop() a job runs on the caller's thread:
// by then the connection is closed, and the job only answers its waiter.
class SessionCacheThread final : public QThread {
public:
    ~SessionCacheThread() override { stop(); }

    template <class F> QFuture<std::invoke_result_t<F>> run(F job)
    {
        using R = std::invoke_result_t<F>;
        auto promise = std::make_shared<QPromise<R>>();
        QFuture<R> answer = promise->future();
        promise->start();
        post([promise, job = std::move(job)]() mutable {
            if constexpr (std::is_void_v<R>)
                job();
            else
                promise->addResult(job());
            promise->finish();
        });
        return answer;
    }

    // Blocks until every job handed over before this call has run.
    void waitIdle()
    {
        std::unique_lock lock(m_mutex);
        const quint64 ticket = m_posted;
        m_idle.wait(lock, [&] { return m_done >= ticket; });
    }

    // Runs the jobs still queued, then ends the thread and waits for it.
    void stop()
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_stopped)
                return;
            m_stopped = true;
        }
        m_wake.notify_all();
        if (isRunning())
            wait();
    }

private:
    void post(std::function<void()> job)
    {
        {
            std::unique_lock lock(m_mutex);
            if (!m_stopped) {
                m_jobs.push_back(std::move(job));
                ++m_posted;
                if (!m_started) {
                    m_started = true;
                    lock.unlock();
                    start();
                } else {
                    lock.unlock();
                    m_wake.notify_one();
                }
                return;
            }
        }
        job();
    }

    void run() override
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] { return !m_jobs.empty() || m_stopped; });
            if (m_jobs.empty())
                return;
            std::function<void()> job = std::move(m_jobs.front());
            m_jobs.pop_front();
            lock.unlock();
            job();
            job = nullptr;
            lock.lock();
            ++m_done;
            m_idle.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_jobs;
    quint64 m_posted = 0;
    quint64 m_done = 0;
    bool m_started = false;
    bool m_stopped = false;
};

} // namespace

void finishAtProcessExit();

// The file's side of the cache. It lives on the cache's own thread: the connection is made there, and every
// opening, pass and read runs there, one after the other in the order they were handed over.
struct SessionCacheStore {
    SessionCache::PathProvider path;
    const app_database_io::DatabaseFactory *factory = nullptr;
    QString connection;
    bool opened = false;
    // The cache was dropped: passes still handed over finish without touching the file.
    std::atomic<bool> closed{false};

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
    // next pass or read tries again.
    QSqlDatabase database()
    {
        if (closed)
            throw std::runtime_error("the conversation cache was dropped");
        if (opened)
            return QSqlDatabase::database(connection, false);
        try {
            const QString file =
                path ? path()
                     : app_database_io::getAppDatabasePath(QString::fromLatin1(SessionCache::kFileName));
            const auto &opener = factory ? *factory : app_database_io::_windowsDatabaseFactory();
            QSqlDatabase db = opener.open(file, connection);
            if (!db.isOpen())
                throw std::runtime_error(db.lastError().text().toStdString());
            QSqlQuery version(db);
            if (!version.exec(QStringLiteral("PRAGMA user_version")) || !version.next())
                throw std::runtime_error(version.lastError().text().toStdString());
            const int existing = version.value(0).toInt();
            version.finish();
            // A pass need not wait for the disk: whatever the file misses, the next cloud sync writes again.
            // With a write-ahead log and normal syncing a commit costs no fsync (a crash of the app loses
            // nothing, a power cut at most the last passes). Where the file system refuses either setting,
            // the defaults work as well.
            QSqlQuery tuning(db);
            tuning.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
            tuning.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
            tuning.finish();
            if (existing == 0) {
                if (!db.transaction())
                    throw std::runtime_error(db.lastError().text().toStdString());
                QSqlQuery create(db);
                if (!create.exec(QString::fromLatin1(SessionCache::kCreateStatement)) ||
                    !create.exec(
                        QStringLiteral("PRAGMA user_version = %1").arg(SessionCache::kSchemaVersion))) {
                    const QString error = create.lastError().text();
                    db.rollback();
                    throw std::runtime_error(error.toStdString());
                }
                if (!db.commit())
                    throw std::runtime_error(db.lastError().text().toStdString());
            }
            opened = true;
            finishAtProcessExit();
            return db;
        } catch (...) {
            forgetConnection();
            throw;
        }
    }

    // One pass in one transaction; a failure loses the pass (the next cloud sync writes its rows again).
    void writePass(const std::vector<PendingRow> &rows)
    {
        try {
            if (closed)
                return;
            std::vector<QString> payloads;
            payloads.reserve(rows.size());
            for (const PendingRow &row : rows)
                payloads.push_back(json_util::dump(row.record.toJson()));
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
                insert.bindValue(2, payloads[i]);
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
        } catch (const std::exception &e) {
            qDebug().noquote() << QStringLiteral("会话缓存写入失败，后续同步会重试") << e.what();
        }
    }

    ReadAnswer read(const QString &owner)
    {
        ReadAnswer answer;
        try {
            QSqlDatabase db = database();
            QSqlQuery query(db);
            if (!query.prepare(QStringLiteral("SELECT payload FROM conversations WHERE owner = ?")))
                throw std::runtime_error(query.lastError().text().toStdString());
            query.bindValue(0, owner);
            if (!query.exec())
                throw std::runtime_error(query.lastError().text().toStdString());
            while (query.next())
                answer.payloads.append(query.value(0));
        } catch (const std::exception &e) {
            answer.error = QString::fromUtf8(e.what());
        }
        return answer;
    }
};

struct SessionCache::State {
    // The one thread the connection is opened, used and closed on.
    SessionCacheThread thread;
    std::shared_ptr<SessionCacheStore> store = std::make_shared<SessionCacheStore>();
    // Continuations of passes run on the UI thread in this object's context.
    QObject uiContext;

    SharedOutcome<void> flushFuture = completedOutcome();
    std::optional<SharedOutcome<void>> flushCompleter;
    std::vector<PendingRow> pending;
    QHash<QPair<QString, QString>, size_t> pendingIndex;
    bool draining = false;
    int passes = 0;
    // Rows still pending when the application quits are written before it goes.
    QMetaObject::Connection quitConnection;

    void queue(const QString &owner, QString key, const SessionEntity &record)
    {
        const QPair<QString, QString> pair(owner, key);
        const auto found = pendingIndex.constFind(pair);
        if (found != pendingIndex.cend()) {
            pending[*found].record = record;
        } else {
            pendingIndex.insert(pair, pending.size());
            pending.push_back(PendingRow{owner, std::move(key), record});
        }
        if (!flushCompleter) {
            flushCompleter = SharedOutcome<void>();
            flushFuture = *flushCompleter;
        }
    }

    // Hands everything pending to the cache's thread as one pass. Rows queued from now on belong to the next
    // pass; whoever waits on this one is told on the UI thread once it has landed, written or failed.
    QFuture<void> startPass()
    {
        SharedOutcome<void> taken = *flushCompleter;
        flushCompleter.reset();
        std::vector<PendingRow> rows = std::move(pending);
        pending.clear();
        pendingIndex.clear();
        QFuture<void> pass = thread.run([store = store, rows = std::move(rows)] { store->writePass(rows); });
        // The answer is settled on the UI thread by a watcher of the pass, not by a continuation attached to
        // it: such a continuation, attached here while the cache's thread finished the pass, was seen to run
        // twice under load with Qt 6.4, the second run starting a promise already handed over (a crash).
        // Whoever awaits the answer (the drain, which keeps the state alive) resumes only after the waiters
        // were told, so the state cannot go with its waiters never answered. Everything the answer touches
        // lives and dies on the UI thread.
        auto landed = std::make_shared<QPromise<void>>();
        landed->start();
        QFuture<void> answer = landed->future();
        auto *watcher = new QFutureWatcher<void>(&uiContext);
        QObject::connect(watcher, &QFutureWatcherBase::finished, &uiContext,
                         [this, taken, landed, watcher]() mutable {
                             watcher->deleteLater();
                             ++passes;
                             taken.complete();
                             landed->finish();
                         });
        watcher->setFuture(pass);
        return answer;
    }

    // The last pass at a way out of the process; the cache stays closed after it.
    void finish();

    static QCoro::Task<void> drain(std::shared_ptr<State> self)
    {
        while (self->flushCompleter) {
            auto pause = ui_clock::sleep(kFlushDelay);
            co_await std::move(pause);
            // A flush on demand may have taken the rows meanwhile.
            if (!self->flushCompleter)
                break;
            // The next window opens once this pass has landed: a slow disk makes the passes larger, not
            // more numerous.
            FutureAwaiter<void> landing(self->startPass());
            co_await landing;
        }
        self->draining = false;
    }
};

namespace {

// Every live cache of the process, for the ways out that pass by no quit: the application object destroyed
// without one (a bench, a tool) and exit() called with the application still there. Left to leak, so it is
// still there while the process's globals go.
struct LiveCaches {
    QMutex mutex;
    std::vector<std::weak_ptr<SessionCache::State>> states;
    // The application object whose destruction finishes the caches; a new one is asked again.
    QPointer<QCoreApplication> finishingApp;
    // The same, asked again once a file is open (see finishAtProcessExit).
    QPointer<QCoreApplication> finishingAppAfterOpen;
};

LiveCaches &liveCaches()
{
    static LiveCaches *caches = new LiveCaches;
    return *caches;
}

void finishEveryCache();

} // namespace

// The pending rows are written and waited for, and the file is closed on its thread: nothing of the cache
// runs any more while the process takes down what the cache's thread would touch (SQLite's connections,
// Qt's globals). Rows queued on another thread than the cache's own at that moment are dropped; the next
// cloud sync writes them again.
void SessionCache::State::finish()
{
    if (store->closed)
        return;
    if (flushCompleter && QThread::currentThread() == uiContext.thread())
        startPass();
    const std::shared_ptr<SessionCacheStore> kept = store;
    thread.run([kept] {
        kept->closed = true;
        kept->forgetConnection();
    });
    thread.stop();
    // The landed passes' answers are queued for this thread's loop, which runs no more: deliver them now.
    // Left queued, the application's destruction would drop them, and an answer dropped unsettled cancels
    // its future by posting an event while the posted-event list is locked: the process hangs.
    if (QThread::currentThread() == uiContext.thread()) {
        for (QFutureWatcher<void> *watcher : uiContext.findChildren<QFutureWatcher<void> *>())
            QCoreApplication::sendPostedEvents(watcher);
    }
}

namespace {

void finishEveryCache()
{
    std::vector<std::shared_ptr<SessionCache::State>> states;
    {
        LiveCaches &caches = liveCaches();
        QMutexLocker lock(&caches.mutex);
        for (const auto &weak : caches.states)
            if (auto state = weak.lock())
                states.push_back(std::move(state));
    }
    for (const auto &state : states)
        state->finish();
}

} // namespace

// exit() runs its handlers in the reverse order of their registration, the destructors of function-local
// statics among them: registered once the first file is open (SQLite's and Qt's SQL globals exist by then),
// the caches finish before those go. The application's destruction runs its routines in the reverse order
// too, and Qt's SQL globals drop every connection in one of them, registered at their first use: the routine
// registered when the first pending row came runs after that one when the file was opened later (its last
// pass then found no connection, "Driver not loaded"), so one more is registered here, after the opening.
void finishAtProcessExit()
{
    static std::once_flag once;
    std::call_once(once, [] { std::atexit(finishEveryCache); });
    if (QCoreApplication *app = QCoreApplication::instance()) {
        LiveCaches &caches = liveCaches();
        QMutexLocker lock(&caches.mutex);
        if (caches.finishingAppAfterOpen != app) {
            caches.finishingAppAfterOpen = app;
            qAddPostRoutine(finishEveryCache);
        }
    }
}

SessionCache::SessionCache(PathProvider path, const app_database_io::DatabaseFactory *factory)
    : d(std::make_shared<State>())
{
    {
        LiveCaches &caches = liveCaches();
        QMutexLocker lock(&caches.mutex);
        std::erase_if(caches.states, [](const auto &weak) { return weak.expired(); });
        caches.states.push_back(d);
    }
    d->store->path = std::move(path);
    d->store->factory = factory;
    d->store->connection = QStringLiteral("session_cache_") + QUuid::createUuid().toString(QUuid::Id128);
}

SessionCache::~SessionCache()
{
    // A flush still waiting holds the state; it must not write to a file that may be gone by then. The
    // connection is closed on the thread that made it, after whatever runs there now.
    d->store->closed = true;
    QObject::disconnect(d->quitConnection);
    const std::shared_ptr<SessionCacheStore> store = d->store;
    d->thread.run([store] { store->forgetConnection(); });
    d->thread.stop();
}

void SessionCache::queue(const QString &owner, const QString &cacheKey, const SessionEntity &record)
{
    d->queue(owner, cacheKey, record);
    startFlushing();
}

void SessionCache::startFlushing()
{
    if (QCoreApplication *app = QCoreApplication::instance()) {
        LiveCaches &caches = liveCaches();
        QMutexLocker lock(&caches.mutex);
        if (caches.finishingApp != app) {
            caches.finishingApp = app;
            qAddPostRoutine(finishEveryCache);
        }
    }
    if (!d->quitConnection) {
        if (QCoreApplication *app = QCoreApplication::instance()) {
            const std::weak_ptr<State> state = d;
            // The event loop has stopped by then: the pending rows are written and waited for right here.
            d->quitConnection = QObject::connect(
                app, &QCoreApplication::aboutToQuit, app,
                [state] {
                    if (const auto self = state.lock()) {
                        if (self->flushCompleter)
                            self->startPass();
                        self->thread.waitIdle();
                    }
                },
                Qt::DirectConnection);
        }
    }
    if (!d->draining) {
        d->draining = true;
        startDetached(State::drain(d), "SessionCache::flush");
    }
}

void SessionCache::flushNow()
{
    if (d->flushCompleter)
        d->startPass();
}

QCoro::Task<void> SessionCache::write(QString owner, QList<SessionEntity> records)
{
    for (const SessionEntity &record : records)
        d->queue(owner, record.cacheKey(), record);
    if (!records.isEmpty())
        startFlushing();
    SharedOutcome<void> flushed = d->flushFuture;
    co_await flushed;
}

QCoro::Task<QList<SessionEntity>> SessionCache::read(QString owner)
{
    std::shared_ptr<State> self = d;
    SharedOutcome<void> flushed = self->flushFuture;
    co_await flushed;
    FutureAwaiter<ReadAnswer> reading(
        self->thread.run([store = self->store, owner] { return store->read(owner); }));
    const ReadAnswer answer = co_await reading;
    if (answer.error)
        throw std::runtime_error(answer.error->toStdString());
    co_return decodeRows(answer.payloads);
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
