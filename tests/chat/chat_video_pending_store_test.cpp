/*
 * Runs ChatVideoPendingStore against temporary preferences and checks both what getRecords answers
 * and the JSON text left under the user's key. Changes are requested as coroutines and driven to
 * their end by the local run() helpers, so a test can ask for two changes before waiting for
 * either and so probe their order. The fixture makes u1 the current user, which decides the key,
 * and diverts debug messages into a list that the tests on unreadable data inspect. Records are
 * built by pending() and compared by fingerprint through fpsOf().
 */
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/provider/user_info_vm.h"
#include "app/utils/in_memory_secure_store.h"
#include "app/utils/sp_util.h"
#include "app/views/chat/chat_video_pending_store.h"
#include "tests/support/foundations_task_runner.h"

namespace chat_video_pending_store_test {

namespace {

// Qt's message handler is a plain function and cannot capture the fixture, so the running test's
// list is reached through this pointer. Null means that nothing is being captured.
QStringList *g_lines = nullptr;
QtMessageHandler g_previous = nullptr;

void captureLines(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    // Debug lines are taken out of the normal output while a test runs. Warnings and more severe
    // messages still go to the handler that was installed before.
    if (g_lines && type == QtDebugMsg)
        g_lines->push_back(text);
    else if (g_previous)
        g_previous(type, context, text);
}

// The target goes into gId for chat type 2 and into destUid otherwise, the same field the reads
// are checked against. A null fp leaves the fingerprint unset, which upsert must refuse.
ChatRecord pending(const char *fp, std::int64_t date, int chatType, const char *target,
                   const char *sender = "u1")
{
    ChatRecord r;
    if (fp)
        r.fingerPrintOfProtocal = QString::fromUtf8(fp);
    r.date = date;
    r.chatType = chatType;
    if (chatType == 2)
        r.gId = QString::fromUtf8(target);
    else
        r.destUid = QString::fromUtf8(target);
    r.msgType = 1;
    r.senderId = QString::fromUtf8(sender);
    // Status 0 with progress 0 is an upload under way; the progress case expects a failed record
    // to come back to this status.
    r.sendStatus = 0;
    r.uploadProgress = 0;
    r.localImagePath = QStringLiteral("/pics/%1.jpg").arg(QString::fromUtf8(fp ? fp : "none"));
    return r;
}

// Moves the task in and waits for it, so a stored task can be run once. Starting a task and
// running it later are separate steps in the ordering cases.
template <class T> T run(QCoro::Task<T> task)
{
    return foundations_test::run(std::move(task));
}
void run(QCoro::Task<void> task)
{
    foundations_test::run(std::move(task));
}

// An absent fingerprint becomes an empty string, so such a record would show up in a comparison
// instead of vanishing from it.
std::vector<std::string> fpsOf(const std::vector<ChatRecord> &records)
{
    std::vector<std::string> out;
    for (const ChatRecord &r : records)
        out.push_back(r.fingerPrintOfProtocal.value_or(QString()).toStdString());
    return out;
}

} // namespace

class ChatVideoPendingStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // A new preferences file for each test keeps stored records from leaking into the next
        // one, and the in-memory secure store stands in for the platform's.
        SpUtil::resetForTest(dir.filePath(QStringLiteral("prefs.ini")),
                             std::make_unique<InMemorySecureStore>());
        // Matches the default sender of pending(), so records written by sender and reads without
        // a user id meet under the same key.
        UserInfoVm::instance().patchCurrentUser(
            [](AuthedInfo &user) { user.user_uid = QStringLiteral("u1"); });
        g_lines = &lines;
        g_previous = qInstallMessageHandler(captureLines);
    }
    void TearDown() override
    {
        // The old handler goes back first; after that no message reaches captureLines, and the
        // pointer to the list can be dropped before the fixture is destroyed.
        qInstallMessageHandler(g_previous);
        g_lines = nullptr;
    }

    static QString stored(const QString &key) { return SpUtil::store().value(key).toString(); }
    // Text that does not parse reads as JSON null. That tells a key that was never written (null)
    // from a list whose last record was removed (an empty array).
    static Json storedList(const QString &key) { return json_util::parse(stored(key)).value_or(Json()); }

    QTemporaryDir dir;
    QStringList lines;
};

TEST_F(ChatVideoPendingStoreTest, ChangesApplyInTheOrderAskedAndReadsFilterTheConversation)
{
    const QString key = QStringLiteral("u1_chatVideoPendingRecords");
    struct Case {
        const char *name;
        std::function<void()> steps; // requested without waiting in between
        int chatType;
        const char *target;
        std::vector<std::string> expected; // oldest first
        std::function<void(const Json &list)> check;
    };
    const Case cases[] = {
        {"a second upsert of a fingerprint replaces the first",
         [] {
             ChatRecord second = pending("a", 10, 0, "p1");
             second.uploadProgress = 55;
             // Both upserts are requested before either is waited for. The one asked second must
             // win, so the single stored record carries progress 55, not 0.
             auto one = ChatVideoPendingStore::upsert(pending("a", 10, 0, "p1"));
             auto two = ChatVideoPendingStore::upsert(second);
             run(std::move(one));
             run(std::move(two));
         },
         0,
         "p1",
         {"a"},
         [](const Json &list) {
             ASSERT_EQ(list.size(), 1u);
             EXPECT_EQ(list[0]["uploadProgress"], 55);
         }},
        {"a mark then a remove asked together leave nothing",
         [] {
             run(ChatVideoPendingStore::upsert(pending("a", 10, 0, "p1")));
             // The remove is waited for first although it was asked second. The order of asking
             // decides the outcome, not the order of waiting.
             auto mark = ChatVideoPendingStore::markFail(QStringLiteral("a"));
             auto drop = ChatVideoPendingStore::remove(QStringLiteral("a"));
             run(std::move(drop));
             run(std::move(mark));
         },
         0,
         "p1",
         {},
         [](const Json &list) { EXPECT_TRUE(list.empty()); }},
        {"a one-to-one read skips group records with the same target",
         [] {
             // Written with dates 5, 30, 20 and 1. The read for p1 drops the group record and the
             // one for p2 and sorts the rest oldest first: a (20), then b (30). All four stay
             // stored, since a read only filters.
             run(ChatVideoPendingStore::upsert(pending("g", 5, 2, "p1")));
             run(ChatVideoPendingStore::upsert(pending("b", 30, 0, "p1")));
             run(ChatVideoPendingStore::upsert(pending("a", 20, 0, "p1")));
             run(ChatVideoPendingStore::upsert(pending("c", 1, 0, "p2")));
         },
         0,
         "p1",
         {"a", "b"},
         [](const Json &list) { EXPECT_EQ(list.size(), 4u); }},
        {"a group read takes only that group's records",
         [] {
             run(ChatVideoPendingStore::upsert(pending("g2", 9, 2, "g1")));
             run(ChatVideoPendingStore::upsert(pending("g1", 8, 2, "g1")));
             run(ChatVideoPendingStore::upsert(pending("o", 1, 0, "g1")));
         },
         2,
         "g1",
         {"g1", "g2"},
         nullptr},
        {"progress is clamped and marks the upload running again",
         [] {
             run(ChatVideoPendingStore::upsert(pending("a", 10, 0, "p1")));
             run(ChatVideoPendingStore::markFail(QStringLiteral("a")));
             // 250 is cut to 100, and the status that markFail set returns to 0.
             run(ChatVideoPendingStore::updateProgress(QStringLiteral("a"), 250));
         },
         0,
         "p1",
         {"a"},
         [](const Json &list) {
             EXPECT_EQ(list[0]["sendStatus"], 0);
             EXPECT_EQ(list[0]["uploadProgress"], 100);
         }},
        {"changes of an absent or empty fingerprint write nothing",
         [] {
             // The key is absent here, and none of these four calls may create it, not even as an
             // empty list.
             run(ChatVideoPendingStore::markFail(QStringLiteral("zz")));
             run(ChatVideoPendingStore::remove(QString()));
             run(ChatVideoPendingStore::updateProgress(QString(), 3));
             EXPECT_FALSE(run(ChatVideoPendingStore::upsert(pending(nullptr, 1, 0, "p1"))));
         },
         0,
         "p1",
         {},
         [](const Json &list) { EXPECT_TRUE(list.is_null()); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts the case with no stored value, so the sizes and the null check don't depend on
        // the case before.
        SpUtil::store().remove(key);
        c.steps();
        const auto records =
            run(ChatVideoPendingStore::getRecords(QString::fromUtf8(c.target), c.chatType, std::nullopt));
        EXPECT_EQ(fpsOf(records), c.expected);
        for (const ChatRecord &r : records)
            EXPECT_EQ(c.chatType == 2 ? r.gId : r.destUid, QString::fromUtf8(c.target));
        if (c.check)
            c.check(storedList(key));
        // By now the requested changes have been waited for, so no queue of work may be left
        // behind for a key.
        EXPECT_EQ(ChatVideoPendingStore::pendingChains(), 0);
    }
}

TEST_F(ChatVideoPendingStoreTest, KeysFollowTheUserAndAnEmptyUserUsesTheBareKey)
{
    // No user id means the current user, while an empty id is a choice of its own and gives the
    // key without a prefix.
    EXPECT_EQ(ChatVideoPendingStore::_userKey(std::nullopt), QStringLiteral("u1_chatVideoPendingRecords"));
    EXPECT_EQ(ChatVideoPendingStore::_userKey(QStringLiteral("u7")),
              QStringLiteral("u7_chatVideoPendingRecords"));
    EXPECT_EQ(ChatVideoPendingStore::_userKey(QString()), QStringLiteral("chatVideoPendingRecords"));

    ChatRecord anonymous = pending("x", 1, 0, "p1", "");
    anonymous.senderId = QString();
    ASSERT_TRUE(run(ChatVideoPendingStore::upsert(anonymous)));
    EXPECT_EQ(storedList(QStringLiteral("chatVideoPendingRecords")).size(), 1u);
    EXPECT_EQ(fpsOf(run(ChatVideoPendingStore::getRecords(QStringLiteral("p1"), 0, QString()))),
              std::vector<std::string>{"x"});
    // The anonymous record lives under the bare key, so a read that falls back to u1 must not find
    // it.
    EXPECT_TRUE(run(ChatVideoPendingStore::getRecords(QStringLiteral("p1"), 0, std::nullopt)).empty());
    ChatRecord other = pending("y", 1, 0, "p1", "u7");
    ASSERT_TRUE(run(ChatVideoPendingStore::upsert(other)));
    EXPECT_EQ(storedList(QStringLiteral("u7_chatVideoPendingRecords")).size(), 1u);
    // An empty target matches nothing, even though u7 does have a record.
    EXPECT_TRUE(run(ChatVideoPendingStore::getRecords(QString(), 0, QStringLiteral("u7"))).empty());
}

TEST_F(ChatVideoPendingStoreTest, AStoredValueThatIsNoListReadsEmptyAndRefusesWrites)
{
    const QString key = QStringLiteral("u1_chatVideoPendingRecords");
    for (const char *value : {"{}", "not json", "42"}) {
        SCOPED_TRACE(value);
        // The count of 2 below is for one value: one refusal line from upsert and one from
        // markFail.
        lines.clear();
        SpUtil::store().setValue(key, QString::fromUtf8(value));
        EXPECT_TRUE(run(ChatVideoPendingStore::getRecords(QStringLiteral("p1"), 0, std::nullopt)).empty());
        EXPECT_FALSE(run(ChatVideoPendingStore::upsert(pending("a", 1, 0, "p1"))));
        run(ChatVideoPendingStore::markFail(QStringLiteral("a")));
        EXPECT_EQ(stored(key), QString::fromUtf8(value));
        EXPECT_TRUE(lines.contains(QStringLiteral("待发媒体暂不可读取")));
        EXPECT_EQ(lines.count(QStringLiteral("无法更新待发媒体，保留现有记录")), 2);
    }
}

TEST_F(ChatVideoPendingStoreTest, ElementsThatAreNoRecordAreCarriedAlongAndSkipped)
{
    const QString key = QStringLiteral("u1_chatVideoPendingRecords");
    // Four elements: a plain text, an object with an empty fingerprint, one whose date is no
    // number, and one good record. Only the last is returned, and removing it must leave the other
    // three in place.
    Json list = Json::array();
    list.push_back("a text");
    list.push_back(Json{{"fingerPrintOfProtocal", ""}, {"chatType", 0}, {"destUid", "p1"}});
    list.push_back(
        Json{{"fingerPrintOfProtocal", "bad"}, {"chatType", 0}, {"destUid", "p1"}, {"date", "soon"}});
    list.push_back(pending("ok", 3, 0, "p1").toJson());
    SpUtil::store().setValue(key, json_util::dump(list));
    EXPECT_EQ(fpsOf(run(ChatVideoPendingStore::getRecords(QStringLiteral("p1"), 0, std::nullopt))),
              std::vector<std::string>{"ok"});
    EXPECT_TRUE(lines.contains(QStringLiteral("跳过一条无法读取的待发媒体")));
    run(ChatVideoPendingStore::remove(QStringLiteral("ok")));
    const Json after = storedList(key);
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0], "a text");
}

TEST_F(ChatVideoPendingStoreTest, ALongListIsReadAndChangedLikeAShortOne)
{
    // Enough records that the stored text passes the length decoded off the UI thread.
    const QString key = QStringLiteral("u1_chatVideoPendingRecords");
    Json list = Json::array();
    // Odd numbers belong to p1, which gives 150 of the 300. Dates fall as i grows, so fp-299 (701)
    // is p1's oldest and fp-1 (999) its newest.
    for (int i = 0; i < 300; ++i) {
        ChatRecord r = pending(nullptr, 1000 - i, 0, i % 2 ? "p1" : "p2");
        r.fingerPrintOfProtocal = QStringLiteral("fp-%1").arg(i);
        r.text = QString(200, QLatin1Char('x'));
        list.push_back(r.toJson());
    }
    SpUtil::store().setValue(key, json_util::dump(list));
    // Guards the test's own premise: with a shorter text it would pass without ever taking the
    // background path.
    ASSERT_GE(stored(key).size(), ChatVideoPendingStore::kBackgroundDecodeLength);

    auto records = run(ChatVideoPendingStore::getRecords(QStringLiteral("p1"), 0, std::nullopt));
    ASSERT_EQ(records.size(), 150u);
    EXPECT_EQ(records.front().fingerPrintOfProtocal, QStringLiteral("fp-299"));
    EXPECT_EQ(records.back().fingerPrintOfProtocal, QStringLiteral("fp-1"));

    run(ChatVideoPendingStore::remove(QStringLiteral("fp-299")));
    ASSERT_TRUE(run(ChatVideoPendingStore::upsert(pending("new", 5000, 0, "p1"))));
    records = run(ChatVideoPendingStore::getRecords(QStringLiteral("p1"), 0, std::nullopt));
    // One record removed and one added leave 150. The oldest is now fp-297 (703), and the new one
    // (5000) comes last.
    ASSERT_EQ(records.size(), 150u);
    EXPECT_EQ(records.front().fingerPrintOfProtocal, QStringLiteral("fp-297"));
    EXPECT_EQ(records.back().fingerPrintOfProtocal, QStringLiteral("new"));
    EXPECT_EQ(storedList(key).size(), 300u);
}

} // namespace chat_video_pending_store_test
