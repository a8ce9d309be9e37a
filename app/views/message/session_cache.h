#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

#include "app/views/message/session_entity.h"

namespace app_database_io {
class DatabaseFactory;
}

// The local copy of every signed-in user's conversation list: one SQLite file, one row per (owner,
// conversation). Writes are coalesced: whatever is queued within kFlushDelay of the first pending write goes
// to the file in one transaction, and a conversation written twice in that window costs one row. Rows are
// never deleted; a removed conversation is stored with `deleted` set.
//
// Called on the UI thread only. The file itself is written and read on a thread of the cache's own, in the
// order the passes and reads were handed over, so a burst of messages never waits for the disk; a read
// still sees every write queued before it. What is pending when the application quits is written before
// the quit goes on; where the process ends with no quit (the application object destroyed, exit() called)
// it is written then, and the cache's thread is idle before the process's globals go.
class SessionCache {
public:
    static constexpr std::chrono::milliseconds kFlushDelay{16};
    static inline const char kFileName[] = "conversation_cache.db";
    static inline const char kCreateStatement[] =
        "CREATE TABLE conversations (owner TEXT NOT NULL, conversation_key TEXT NOT NULL, payload TEXT NOT "
        "NULL, PRIMARY KEY (owner, conversation_key))";
    static constexpr int kSchemaVersion = 1;

    // Where the file lives; the app's database folder unless a caller says otherwise. Asked on the cache's
    // thread when the file is opened.
    using PathProvider = std::function<QString()>;

    explicit SessionCache(PathProvider path = {}, const app_database_io::DatabaseFactory *factory = nullptr);
    // Only tests and the process reset drop a cache; the app keeps its one cache open for good.
    ~SessionCache();
    SessionCache(const SessionCache &) = delete;
    SessionCache &operator=(const SessionCache &) = delete;

    // Queues the records for `owner`; completes when the flush holding them has finished, also when that
    // flush failed (the next sync writes them again). An empty list only answers the pending flush.
    QCoro::Task<void> write(QString owner, QList<SessionEntity> records);
    // The same for one record whose cache key the caller has at hand, without a task to wait on: the
    // receive path queues every message's conversation this way.
    void queue(const QString &owner, const QString &cacheKey, const SessionEntity &record);
    // Writes what is pending now, in one transaction, instead of at the end of the window; before a
    // sign-out or an account switch (the conversation list's clear). The application's quit does the same
    // by itself.
    void flushNow();
    // The cached conversations of `owner`, after every write queued so far; damaged rows are left out. Fails
    // when the file cannot be opened or queried.
    QCoro::Task<QList<SessionEntity>> read(QString owner);

    // Payload values of query rows as records; damaged ones are skipped with a debug line.
    static QList<SessionEntity> decodeRows(const QList<QVariant> &payloads);

    // Diagnostics for tests: completed flush passes and rows written by them.
    int flushPasses() const;

    // The cache's state, shared with its pending flush; the process's ways out reach it too.
    struct State;

private:
    void startFlushing();

    std::shared_ptr<State> d;
};
