#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include "app/utils/app_database_io.h"
#include "app/utils/ui_clock.h"
#include "app/views/message/session_cache.h"
#include "tests/message/session_test_support.h"
#include "tests/support/foundations_task_runner.h"

namespace session_cache_test {

using namespace std::chrono_literals;
using session_test::conversation;

namespace {

class SessionCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = QDir::tempPath() + QStringLiteral("/conversations.db");
        ui_clock::setManual(true);
    }
    void TearDown() override { ui_clock::setManual(false); }

    std::unique_ptr<SessionCache> makeCache()
    {
        return std::make_unique<SessionCache>([this] { return path; });
    }

    // Starts the task; the flush it waits for needs the manual clock moved.
    template <class T> static auto start(QCoro::Task<T> task)
    {
        auto out = std::make_shared<foundations_test::TaskOutcome<T>>();
        auto runner = foundations_test::captureTask(std::move(task), out);
        Q_UNUSED(runner);
        return out;
    }
    static std::shared_ptr<foundations_test::TaskOutcome<bool>> start(QCoro::Task<void> task)
    {
        auto out = std::make_shared<foundations_test::TaskOutcome<bool>>();
        auto runner = foundations_test::captureVoid(std::move(task), out);
        Q_UNUSED(runner);
        return out;
    }

    // (owner, key, payload) of every stored row, in key order.
    QList<QStringList> storedRows() const
    {
        QList<QStringList> rows;
        session_test::withDatabase(path, [&](QSqlDatabase &db) {
            QSqlQuery q(db);
            q.exec(
                QStringLiteral("SELECT owner, conversation_key, payload FROM conversations ORDER BY owner, "
                               "conversation_key"));
            while (q.next())
                rows.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString()});
        });
        return rows;
    }

    QString path;
};

} // namespace

TEST_F(SessionCacheTest, WritesWithinTheWindowCoalescePerOwnerAndConversationIntoOnePass)
{
    auto cache = makeCache();
    SessionEntity first = conversation(QStringLiteral("a"));
    first.message = QStringLiteral("first");
    SessionEntity second = first;
    second.message = QStringLiteral("second");
    // The group with the same id is a conversation of its own.
    SessionEntity other = conversation(QStringLiteral("a"), 2);

    auto w1 = start(cache->write(QStringLiteral("u1"), {first, other}));
    ui_clock::advance(15ms);
    EXPECT_FALSE(w1->done);
    EXPECT_EQ(cache->flushPasses(), 0);
    auto w2 = start(cache->write(QStringLiteral("u1"), {second}));
    auto w3 = start(cache->write(QStringLiteral("u2"), {first}));
    ui_clock::advance(1ms);
    ASSERT_TRUE(test_wait::until([&] { return w1->done && w2->done && w3->done; }, 5000));
    EXPECT_EQ(cache->flushPasses(), 1);

    const QList<QStringList> rows = storedRows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0][0], QStringLiteral("u1"));
    EXPECT_EQ(rows[0][1], QStringLiteral("0:a"));
    EXPECT_EQ(rows[0][2], json_util::dump(second.toJson()));
    EXPECT_EQ(rows[1][1], QStringLiteral("2:a"));
    EXPECT_EQ(rows[1][2], json_util::dump(other.toJson()));
    EXPECT_EQ(rows[2][0], QStringLiteral("u2"));
    EXPECT_EQ(rows[2][2], json_util::dump(first.toJson()));

    // A later write of the same conversation replaces its row in the file; nothing is ever deleted.
    SessionEntity removed = second;
    removed.deleted = true;
    auto w4 = start(cache->write(QStringLiteral("u1"), {removed}));
    ui_clock::advance(16ms);
    ASSERT_TRUE(test_wait::until([&] { return w4->done; }, 5000));
    const QList<QStringList> after = storedRows();
    ASSERT_EQ(after.size(), 3);
    EXPECT_EQ(after[0][2], json_util::dump(removed.toJson()));
}

TEST_F(SessionCacheTest, ReadWaitsForThePendingFlushAndSeesOnlyItsOwner)
{
    auto cache = makeCache();
    SessionEntity a = conversation(QStringLiteral("a"), 0, 1700000000000LL);
    SessionEntity b = conversation(QStringLiteral("a"), 2); // a group with the friend's id
    auto writing = start(cache->write(QStringLiteral("u1"), {a, b}));
    auto other = start(cache->write(QStringLiteral("u2"), {conversation(QStringLiteral("c"))}));
    auto reading = start(cache->read(QStringLiteral("u1")));
    test_wait::drain();
    EXPECT_FALSE(reading->done); // the flush has not run yet
    ui_clock::advance(16ms);
    ASSERT_TRUE(test_wait::until([&] { return reading->done; }, 5000));
    ASSERT_FALSE(reading->error);
    QList<SessionEntity> got = *reading->value;
    std::sort(got.begin(), got.end(),
              [](const SessionEntity &x, const SessionEntity &y) { return x.cacheKey() < y.cacheKey(); });
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[0], a);
    EXPECT_EQ(got[1], b);
    EXPECT_TRUE(writing->done);
}

TEST_F(SessionCacheTest, AnEmptyWriteAnswersThePendingFlushAndStartsNone)
{
    auto cache = makeCache();
    // Nothing pending: answered at once, no pass.
    auto idle = start(cache->write(QStringLiteral("u1"), {}));
    ASSERT_TRUE(test_wait::until([&] { return idle->done; }, 5000));
    EXPECT_EQ(cache->flushPasses(), 0);
    EXPECT_FALSE(QFile::exists(path));

    auto writing = start(cache->write(QStringLiteral("u1"), {conversation(QStringLiteral("a"))}));
    auto empty = start(cache->write(QStringLiteral("u1"), {}));
    test_wait::drain();
    EXPECT_FALSE(empty->done);
    ui_clock::advance(16ms);
    ASSERT_TRUE(test_wait::until([&] { return empty->done && writing->done; }, 5000));
    EXPECT_EQ(cache->flushPasses(), 1);
    EXPECT_EQ(storedRows().size(), 1);
}

TEST_F(SessionCacheTest, TheFileHasExactlyItsOneTableAndVersion)
{
    session_test::OwnHome home;
    SessionCache cache; // the app's database folder
    auto writing = start(cache.write(QStringLiteral("u1"), {conversation(QStringLiteral("a"))}));
    ui_clock::advance(16ms);
    ASSERT_TRUE(test_wait::until([&] { return writing->done; }, 5000));
    const QString file = app_database_io::getAppDatabasePath(QStringLiteral("conversation_cache.db"));
    ASSERT_TRUE(QFile::exists(file));
    QStringList objects;
    int version = -1;
    session_test::withDatabase(file, [&](QSqlDatabase &db) {
        QSqlQuery q(db);
        q.exec(QStringLiteral("SELECT type, name, sql FROM sqlite_master WHERE sql IS NOT NULL"));
        while (q.next())
            objects << q.value(0).toString() + QLatin1Char('|') + q.value(1).toString() + QLatin1Char('|') +
                           q.value(2).toString();
        QSqlQuery v(db);
        v.exec(QStringLiteral("PRAGMA user_version"));
        if (v.next())
            version = v.value(0).toInt();
    });
    EXPECT_EQ(objects, QStringList{QStringLiteral("table|conversations|") +
                                   QString::fromLatin1(SessionCache::kCreateStatement)});
    EXPECT_EQ(version, 1);
}

TEST_F(SessionCacheTest, DamagedRowsAreSkippedWhileTheOthersLoad)
{
    auto cache = makeCache();
    auto writing = start(cache->write(QStringLiteral("u1"), {conversation(QStringLiteral("good"))}));
    ui_clock::advance(16ms);
    ASSERT_TRUE(test_wait::until([&] { return writing->done; }, 5000));
    session_test::withDatabase(path, [](QSqlDatabase &db) {
        const QList<QPair<QString, QVariant>> damaged{
            {QStringLiteral("k1"), QStringLiteral("[]")},
            {QStringLiteral("k2"), QStringLiteral("not json")},
            {QStringLiteral("k3"), QStringLiteral(R"({"id":"   "})")},
            {QStringLiteral("k4"), QStringLiteral(R"({"id":"x","chatType":"group"})")},
            {QStringLiteral("k5"), QStringLiteral(R"({"id":"x","deleted":"yes"})")},
            {QStringLiteral("k6"), QByteArray("\x01\x02", 2)}, // stored as a blob, not text
            {QStringLiteral("k7"), QStringLiteral(R"({"id":"also-good","chatType":2})")},
        };
        for (const auto &[key, payload] : damaged) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("INSERT INTO conversations VALUES ('u1', ?, ?)"));
            q.bindValue(0, key);
            q.bindValue(1, payload);
            EXPECT_TRUE(q.exec()) << key.toStdString();
        }
    });
    auto reading = start(cache->read(QStringLiteral("u1")));
    ASSERT_TRUE(test_wait::until([&] { return reading->done; }, 5000));
    ASSERT_FALSE(reading->error);
    QStringList ids;
    for (const SessionEntity &s : *reading->value)
        ids << s.idText();
    ids.sort();
    EXPECT_EQ(ids, (QStringList{QStringLiteral("also-good"), QStringLiteral("good")}));
}

TEST_F(SessionCacheTest, AFailedOpeningDropsThatPassFailsReadsAndIsRetriedNextTime)
{
    // A plain file where the database's folder would be: nothing can be opened below it.
    const QString blocker = QDir::tempPath() + QStringLiteral("/blocked");
    {
        QFile f(blocker);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QString where = blocker + QStringLiteral("/conversations.db");
    SessionCache cache([&where] { return where; });

    auto lost = start(cache.write(QStringLiteral("u1"), {conversation(QStringLiteral("lost"))}));
    ui_clock::advance(16ms);
    ASSERT_TRUE(test_wait::until([&] { return lost->done; }, 5000));
    EXPECT_FALSE(lost->error); // writers see normal completion
    auto failedRead = start(cache.read(QStringLiteral("u1")));
    ASSERT_TRUE(test_wait::until([&] { return failedRead->done; }, 5000));
    EXPECT_TRUE(failedRead->error);

    where = path;
    auto kept = start(cache.write(QStringLiteral("u1"), {conversation(QStringLiteral("kept"))}));
    ui_clock::advance(16ms);
    ASSERT_TRUE(test_wait::until([&] { return kept->done; }, 5000));
    auto reading = start(cache.read(QStringLiteral("u1")));
    ASSERT_TRUE(test_wait::until([&] { return reading->done; }, 5000));
    ASSERT_FALSE(reading->error);
    ASSERT_EQ(reading->value->size(), 1);
    EXPECT_EQ(reading->value->first().id, QStringLiteral("kept"));
}

TEST_F(SessionCacheTest, QueuedRowsAreWrittenWithTheirLastStateWhenFlushedOnDemand)
{
    auto cache = makeCache();
    SessionEntity a = conversation(QStringLiteral("a"));
    a.message = QStringLiteral("first");
    cache->queue(QStringLiteral("u1"), a.cacheKey(), a);
    // Changed after it was queued: the row written is the state at the flush, once.
    a.message = QStringLiteral("second");
    a.unreadEntries = 2;
    cache->queue(QStringLiteral("u1"), a.cacheKey(), a);
    SessionEntity b = conversation(QStringLiteral("b"), 2);
    cache->queue(QStringLiteral("u2"), b.cacheKey(), b);

    cache->flushNow(); // no window passes
    ASSERT_TRUE(test_wait::until([&] { return cache->flushPasses() == 1; }, 5000));
    const QList<QStringList> rows = storedRows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0], (QStringList{"u1", "0:a", json_util::dump(a.toJson())}));
    EXPECT_EQ(rows[1], (QStringList{"u2", "2:b", json_util::dump(b.toJson())}));

    // The window that was open when the flush came finds nothing left to write.
    ui_clock::advance(16ms);
    test_wait::drain();
    EXPECT_EQ(cache->flushPasses(), 1);

    // A read after a flush on demand sees what it wrote.
    SessionEntity c = conversation(QStringLiteral("c"));
    cache->queue(QStringLiteral("u1"), c.cacheKey(), c);
    cache->flushNow();
    auto reading = start(cache->read(QStringLiteral("u1")));
    ASSERT_TRUE(test_wait::until([&] { return reading->done; }, 5000));
    ASSERT_FALSE(reading->error);
    QStringList ids;
    for (const SessionEntity &s : *reading->value)
        ids << s.idText();
    ids.sort();
    EXPECT_EQ(ids, (QStringList{"a", "c"}));
}

TEST_F(SessionCacheTest, TheApplicationsQuitWritesWhatIsPendingBeforeItGoesOn)
{
    auto cache = makeCache();
    QStringList expected;
    for (int i = 0; i < 50; ++i) {
        SessionEntity row = conversation(QStringLiteral("c%1").arg(i));
        row.message = QStringLiteral("last words %1").arg(i);
        cache->queue(QStringLiteral("u1"), row.cacheKey(), row);
        expected << json_util::dump(row.toJson());
    }
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
    // No event loop turn and no window in between: the rows are in the file when the quit goes on.
    const QList<QStringList> rows = storedRows();
    QStringList payloads;
    for (const QStringList &row : rows)
        payloads << row[2];
    payloads.sort();
    expected.sort();
    EXPECT_EQ(payloads, expected);
}

// The quit's wait for the pending pass leaves the cache's thread as it was: a write after it goes to the
// connection opened before it, on the thread that opened it (a pool's wait retired that thread, and the next
// pass found a connection of another thread and lost its rows).
TEST_F(SessionCacheTest, RowsWrittenAfterTheQuitsFlushLandInTheSameFile)
{
    auto cache = makeCache();
    auto opening = start(cache->write(QStringLiteral("u1"), {conversation(QStringLiteral("before"))}));
    ui_clock::advance(16ms);
    ASSERT_TRUE(test_wait::until([&] { return opening->done; }, 5000));
    cache->queue(QStringLiteral("u1"), conversation(QStringLiteral("pending")).cacheKey(),
                 conversation(QStringLiteral("pending")));
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
    ASSERT_EQ(storedRows().size(), 2);

    auto late = start(cache->write(QStringLiteral("u1"), {conversation(QStringLiteral("late"))}));
    ui_clock::advance(16ms);
    ASSERT_TRUE(test_wait::until([&] { return late->done; }, 5000));
    auto reading = start(cache->read(QStringLiteral("u1")));
    ASSERT_TRUE(test_wait::until([&] { return reading->done; }, 5000));
    ASSERT_FALSE(reading->error);
    QStringList ids;
    for (const SessionEntity &s : *reading->value)
        ids << s.idText();
    ids.sort();
    EXPECT_EQ(ids, (QStringList{"before", "late", "pending"}));
    EXPECT_EQ(storedRows().size(), 3);
}

// A bench or a tool ends without the application's quit, or a row comes while the quit goes on: rows still
// pending then are written before the process goes, and the cache's thread is done before the process's
// globals are (a pass still running then crashed the process now and then).
TEST_F(SessionCacheTest, RowsPendingAtEveryWayOutAreWrittenAndTheProcessEndsCleanly)
{
    constexpr int kRows = 300;
    for (const char *mode : {"destroy-app", "exit", "quit"}) {
        SCOPED_TRACE(mode);
        path = QDir::tempPath() + QStringLiteral("/exit-%1.db").arg(QString::fromLatin1(mode));
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        // Leaving without the application's quit leaves the cache's suspended tasks unfinished by design;
        // under the leak checker they would read as leaks of the way out itself, so the child runs without it
        // (a crash or any other sanitizer report still ends it with an error).
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const QString asan = environment.value(QStringLiteral("ASAN_OPTIONS"));
        environment.insert(QStringLiteral("ASAN_OPTIONS"), asan.isEmpty()
                                                               ? QStringLiteral("detect_leaks=0")
                                                               : asan + QStringLiteral(":detect_leaks=0"));
        child.setProcessEnvironment(environment);
        child.start(QStringLiteral(MESSAGE_CACHE_EXIT_CHILD),
                    {QString::fromLatin1(mode), path, QString::number(kRows)});
        ASSERT_TRUE(child.waitForFinished(120000));
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0);
        const QList<QStringList> rows = storedRows();
        EXPECT_EQ(rows.size(), kRows);
        QStringList messages;
        for (const QStringList &row : rows) {
            const auto json = json_util::parse(row[2]);
            ASSERT_TRUE(json);
            messages << SessionEntity::fromJson(*json).message.value_or(QString());
        }
        EXPECT_TRUE(messages.contains(QStringLiteral("最后一条 %1").arg(kRows - 1)));
    }
}

} // namespace session_cache_test
