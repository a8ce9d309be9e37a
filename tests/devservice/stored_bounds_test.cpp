// What one caller can make the stand-in service keep is bounded, and a caller changes only what is theirs to
// change: a post's author edits what an author writes (never its totals, audit status or nickname), meeting
// texts and an owner's rooms have their bounds, a live room's likes are counted within theirs, and the
// records kept for tests keep only the newest entries.
#include <QDateTime>

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "devservice/account_endpoints.h"
#include "devservice/dev_service.h"
#include "devservice/live_endpoints.h"
#include "devservice/meeting_endpoints.h"
#include "devservice/notes_endpoints.h"

namespace stored_bounds_test {

namespace {

class StoredBoundsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The second character of the uid becomes the last digit of the phone number, so the two
        // accounts do not share one. The comparison with std::string("u1") compares text; two
        // plain char pointers would compare addresses instead.
        for (const char *uid : {"u1", "u2"}) {
            tokens[QString::fromLatin1(uid)] = AccountEndpoints::of(dev).addUser(
                QString::fromLatin1(uid), QStringLiteral("1380000009") + QLatin1Char(uid[1]),
                QStringLiteral("pw-123456"), uid == std::string("u1") ? QStringLiteral("Ann") : QStringLiteral("Bob"));
        }
    }

    // A request of `uid` (signed with their token) to `path` with the JSON body `body`.
    DevService::Request request(const char *path, const Json &body, const QString &uid = QStringLiteral("u1"))
    {
        DevService::Request r;
        r.method = "POST";
        r.path = QString::fromLatin1(path);
        r.json = body;
        // A uid that SetUp did not add has no entry in tokens, and value() then gives an empty
        // string, so such a request goes out with an empty token.
        r.headers = {{"uid", uid.toUtf8()}, {"satoken", tokens.value(uid).toUtf8()}};
        return r;
    }

    template <class Endpoints>
    Json answer(Endpoints &endpoints, const char *path, const Json &body, const QString &uid = QStringLiteral("u1"))
    {
        // The request goes straight to the handler, with no socket or event loop between. An empty
        // optional means the endpoints did not answer this path, which fails the test here under
        // the path's name.
        const std::optional<DevService::Reply> reply = endpoints.handle(request(path, body, uid));
        EXPECT_TRUE(reply.has_value()) << path;
        const std::optional<Json> parsed = reply ? json_util::parse(reply->body) : std::nullopt;
        // No reply, unreadable JSON and JSON that is not an object all become an empty object, so
        // callers can read fields without a check. status() then gives -1, which matches neither
        // 10000 nor 10001.
        return parsed && parsed->is_object() ? *parsed : Json::object();
    }

    // The default is typed as a 64-bit integer because value() returns the type of its default; a
    // plain -1 would read the status as an int.
    static std::int64_t status(const Json &reply) { return reply.value("status", std::int64_t(-1)); }

    Json notes(const char *path, const Json &body, const QString &uid = QStringLiteral("u1"))
    {
        return answer(NotesEndpoints::of(dev), path, body, uid);
    }
    Json meetings(const char *endpoint, const Json &body, const QString &uid = QStringLiteral("u1"))
    {
        // The joined path stays in a local because c_str() points into it and must remain valid
        // until answer() returns.
        const std::string path = std::string("io-live/api/voice/chat/room/") + endpoint;
        return answer(MeetingEndpoints::of(dev), path.c_str(), body, uid);
    }
    Json live(const char *endpoint, const Json &body, const QString &uid = QStringLiteral("u1"))
    {
        const std::string path = std::string("io-live/api/live/") + endpoint;
        return answer(LiveEndpoints::of(dev), path.c_str(), body, uid);
    }

    // The start is given in seconds from now and written as local time to the second, so 3600
    // means a meeting that starts in an hour and has not ended while the test runs.
    static Json meetingAt(const QString &code, qint64 startOffsetSecs)
    {
        return Json{{"roomCode", code.toStdString()},
                    {"startTime", QDateTime::currentDateTime()
                                      .addSecs(startOffsetSecs)
                                      .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                      .toStdString()},
                    {"maxDuration", 60},
                    {"roomLock", 2},
                    {"meetingType", 1}};
    }

    DevService dev;
    QHash<QString, QString> tokens;
};

} // namespace

// The author's edit changes what the author wrote; what the service keeps of the post stays as it was, and
// a publish cannot set it either.
TEST_F(StoredBoundsTest, AnAuthorEditsOnlyWhatAnAuthorWrites)
{
    // Each of these is something the service decides itself. The values differ from what it should
    // hold, such as an audit status of 1 against the expected 0 and the owner u2 against u1, so a
    // field that slips through shows up in the checks below.
    const Json forged{{"likeTotal", 999999},  {"commentTotal", 5000}, {"collectTotal", 77},
                      {"auditStatus", 1},     {"userNickName", "管理员"}, {"userId", "u2"},
                      {"createTime", "2000-01-01 00:00:00"}, {"isTop", 1}, {"isEssence", 1}};
    Json publish{{"type", "1"}, {"title", "题"}, {"content", "第一篇"}, {"fileUrls", "https://cdn.example/a.jpg"}};
    // None of the forged keys is one of the author's own, so the merge adds to the post without
    // changing its title, content or files.
    publish.update(forged);
    const Json published = notes("io-note/api/post/publish", publish);
    ASSERT_EQ(status(published), 10000) << published.dump();
    const std::int64_t id = published["data"].value("id", std::int64_t(0));
    // A real like from the other account brings the total to 1. The later comparison can then tell
    // a kept total from one reset to 0 as well as from the forged 999999.
    ASSERT_TRUE(notes("io-note/api/post/like", Json{{"id", id}}, QStringLiteral("u2")).value("status", 0) == 10000);

    // Reads the post again through the route at each call, so before and after are separate
    // snapshots of what the service holds.
    const auto detail = [&] { return notes("io-note/api/post/detail", Json{{"id", id}})["data"]; };
    const Json before = detail();
    // The defaults of -1 and the empty string are never the expected value, so a missing field
    // fails instead of passing for a correct one.
    EXPECT_EQ(before.value("likeTotal", -1), 1);
    EXPECT_EQ(before.value("auditStatus", -1), 0);
    EXPECT_EQ(before.value("userNickName", std::string()), "Ann");
    EXPECT_EQ(before.value("userId", std::string()), "u1");
    EXPECT_FALSE(before.contains("isTop"));

    Json edit{{"id", id}, {"type", "1"}, {"title", "新题"}, {"content", "改好了"}};
    edit.update(forged);
    ASSERT_EQ(status(notes("io-note/api/post/edit", edit)), 10000);
    const Json after = detail();
    EXPECT_EQ(after.value("title", std::string()), "新题");
    EXPECT_EQ(after.value("content", std::string()), "改好了");
    for (const char *kept : {"likeTotal", "commentTotal", "collectTotal", "auditStatus", "userNickName", "userId",
                             "createTime", "id"}) {
        SCOPED_TRACE(kept);
        // Compared as JSON, so a change of type counts as a change too, and a field lost by the
        // edit reads as null against its earlier value.
        EXPECT_EQ(after.value(kept, Json()), before.value(kept, Json()));
    }
    EXPECT_FALSE(after.contains("isTop"));
    EXPECT_FALSE(after.contains("isEssence"));

    // A text past its bound, a field that is neither text nor number, too many files: refused, nothing changes.
    const std::string longText(NotesEndpoints::kPostFieldBytes + 1, 'x');
    // The loop runs up to and including kPostFiles, which makes kPostFiles + 1 entries, one more
    // than a post may have.
    std::string files;
    for (std::size_t i = 0; i <= NotesEndpoints::kPostFiles; ++i)
        files += "https://cdn.example/" + std::to_string(i) + ".jpg,";
    const Json refused[] = {
        Json{{"id", id}, {"content", longText}},
        Json{{"id", id}, {"content", Json{{"nested", "object"}}}},
        Json{{"id", id}, {"fileUrls", files}},
    };
    for (const Json &body : refused) {
        EXPECT_EQ(status(notes("io-note/api/post/edit", body)), 10001);
        // The same bad field is sent to both routes. Without the id the body stands for a new
        // post, so the refusal comes from the field itself.
        Json asPublish = body;
        asPublish.erase("id");
        EXPECT_EQ(status(notes("io-note/api/post/publish", asPublish)), 10001);
    }
    EXPECT_EQ(detail().value("content", std::string()), "改好了");
    // Still the one post from the start: none of the three refused publishes left a record behind.
    EXPECT_EQ(NotesEndpoints::of(dev).posts(QStringLiteral("u1")).size(), 1);
}

TEST_F(StoredBoundsTest, AnAuthorKeepsABoundedNumberOfPosts)
{
    // The fixture is new for this test, so u1 starts with no posts and the loop fills the
    // allowance exactly. ASSERT stops at the first refusal and prints how many posts had been
    // taken.
    for (qsizetype i = 0; i < NotesEndpoints::kPostsPerAuthor; ++i)
        ASSERT_EQ(status(notes("io-note/api/post/publish", Json{{"content", "p"}})), 10000) << i;
    const Json refused = notes("io-note/api/post/publish", Json{{"content", "one more"}});
    EXPECT_EQ(status(refused), 10001);
    // Other refusals share the status 10001, so the message is what shows that the count was the
    // reason here.
    EXPECT_EQ(refused.value("msg", std::string()), "发布数量已达上限");
    // Another author is not held back by the first one's posts.
    EXPECT_EQ(status(notes("io-note/api/post/publish", Json{{"content", "b"}}, QStringLiteral("u2"))), 10000);
}

TEST_F(StoredBoundsTest, MeetingTextsAreBounded)
{
    // The filler is a one-byte letter, so the length is the same whether a bound counts bytes or
    // characters.
    const auto text = [](qsizetype n) { return std::string(std::size_t(n), 'm'); };
    struct Case {
        const char *key;
        qsizetype max;
    };
    const std::vector<Case> cases = {{"roomName", MeetingEndpoints::kNameMax},
                                     {"roomNotice", MeetingEndpoints::kNoticeMax},
                                     {"roomPassword", MeetingEndpoints::kPasswordMax}};
    // Each case uses two codes, one refused and one opened: 20000001 and 20000002 for roomName,
    // then 03 and 04, then 05 and 06. No case meets a room left by another.
    int code = 20000000;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        // At open.
        Json over = meetingAt(QString::number(++code), 3600);
        over[c.key] = text(c.max + 1);
        EXPECT_EQ(status(meetings("open", over)), 10001);
        EXPECT_FALSE(MeetingEndpoints::of(dev).hasRoom(QString::number(code)));
        Json at = meetingAt(QString::number(++code), 3600);
        at[c.key] = text(c.max);
        ASSERT_EQ(status(meetings("open", at)), 10000);
        // At a change of the room: refused and nothing changed; at the bound taken.
        const QString opened = QString::number(code);
        // The whole room is kept, not just the field under test, so the comparison also catches a
        // refused change that was applied in part.
        const std::optional<Json> before = MeetingEndpoints::of(dev).roomAs(opened, QStringLiteral("u1"));
        const Json change{{"roomCode", opened.toStdString()}, {c.key, text(c.max + 1)}};
        EXPECT_EQ(status(meetings("set/room", change)), 10001);
        EXPECT_EQ(MeetingEndpoints::of(dev).roomAs(opened, QStringLiteral("u1")), before);
        const Json fits{{"roomCode", opened.toStdString()}, {c.key, text(c.max)}};
        EXPECT_EQ(status(meetings("set/room", fits)), 10000);
    }
    // The meeting's length and its minutes.
    Json tooLong = meetingAt(QString::number(++code), 3600);
    tooLong["maxDuration"] = MeetingEndpoints::kDurationMax + 1;
    EXPECT_EQ(status(meetings("open", tooLong)), 10001);
    // 2^62 still fits a signed 64-bit integer, but doubling it overflows. The bound has to be
    // applied before the length is scaled or added to a time.
    tooLong["maxDuration"] = std::int64_t(1) << 62;
    EXPECT_EQ(status(meetings("open", tooLong)), 10001);
    // The counter stands at 20000007 after the refused meeting above, so this is 20000006, the
    // room opened in the last case and still there.
    const QString last = QString::number(code - 1);
    // Called on the endpoints directly, not through a route, so the outcome is the return value
    // and not a status.
    EXPECT_FALSE(MeetingEndpoints::of(dev).changeRoom(
        last, Json{{"summary", text(MeetingEndpoints::kSummaryMax + 1)}}));
    EXPECT_TRUE(MeetingEndpoints::of(dev).changeRoom(last, Json{{"summary", text(MeetingEndpoints::kSummaryMax)}}));
}

// An owner keeps at most kRoomsPerOwner rooms: past them a new one is refused while all are to come, and the
// oldest that has ended makes way once there is one.
TEST_F(StoredBoundsTest, AnOwnerKeepsABoundedNumberOfRooms)
{
    // The start times lie an hour or more ahead, one second apart, so none of these rooms has
    // ended and none can make way for the next.
    for (qsizetype i = 0; i < MeetingEndpoints::kRoomsPerOwner; ++i)
        ASSERT_EQ(status(meetings("open", meetingAt(QString::number(30000000 + i), 3600 + i))), 10000) << i;
    const Json refused = meetings("open", meetingAt(QStringLiteral("39999999"), 3600));
    EXPECT_EQ(status(refused), 10001);
    EXPECT_EQ(refused.value("msg", std::string()), "会议数量已达上限");
    EXPECT_FALSE(MeetingEndpoints::of(dev).hasRoom(QStringLiteral("39999999")));
    // Another owner opens theirs.
    EXPECT_EQ(status(meetings("open", meetingAt(QStringLiteral("49999999"), 3600), QStringLiteral("u2"))), 10000);

    // Room 30000007 is the eighth opened, so the test needs kRoomsPerOwner to be at least 8. Seven
    // rooms are older, but this is the one that has ended, so it is the one that must go.
    ASSERT_EQ(status(meetings("close", Json{{"roomCode", "30000007"}})), 10000);
    // The code refused above is accepted now, so the refusal did not leave it taken.
    EXPECT_EQ(status(meetings("open", meetingAt(QStringLiteral("39999999"), 3600))), 10000);
    EXPECT_FALSE(MeetingEndpoints::of(dev).hasRoom(QStringLiteral("30000007")));
    EXPECT_TRUE(MeetingEndpoints::of(dev).hasRoom(QStringLiteral("30000006")));
    EXPECT_TRUE(MeetingEndpoints::of(dev).hasRoom(QStringLiteral("39999999")));
}

// The like route takes a viewer's report within its bound; 2^63-1 twice used to wrap the total negative.
TEST_F(StoredBoundsTest, TheLikeRouteChecksItsNumber)
{
    QString error;
    ASSERT_TRUE(
        LiveEndpoints::of(dev).addRoom(Json{{"liveRoomCode", "RC"}, {"liveRoomNo", "42"}, {"streamer", "u2"}}, &error))
        << error.toStdString();
    // The count is passed as JSON so that numbers and text go through the same request.
    const auto like = [&](const Json &count) {
        return status(live("like", Json{{"liveRoomCode", "RC"}, {"liveRoomNo", "42"}, {"likeCount", count}}));
    };
    struct Case {
        const char *name;
        Json count;
        std::int64_t status;
    };
    // The cases share one room and its total carries over from one to the next. A refused count
    // that was added all the same would therefore show in the sum checked at the end.
    const std::vector<Case> cases = {
        {"the largest integer", std::numeric_limits<std::int64_t>::max(), 10001},
        {"the largest integer again", std::numeric_limits<std::int64_t>::max(), 10001},
        {"minus a trillion", std::int64_t(-1'000'000'000'000), 10001},
        {"none", 0, 10001},
        {"one past the bound", LiveEndpoints::kMaxLikesPerSend + 1, 10001},
        {"not a number", "many", 10001},
        {"one", 1, 10000},
        {"the bound", LiveEndpoints::kMaxLikesPerSend, 10000},
        {"as text", "5", 10000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(like(c.count), c.status);
    }
    const std::optional<Json> state = LiveEndpoints::of(dev).roomState(QStringLiteral("RC"));
    ASSERT_TRUE(state.has_value());
    // The three accepted reports are 1, the bound and the text "5", which counts as the number 5.
    EXPECT_EQ(state->value("likes", std::int64_t(-1)), 1 + LiveEndpoints::kMaxLikesPerSend + 5);
}

// The joins kept for tests are the newest kRecordMax.
TEST_F(StoredBoundsTest, TheLiveRecordsKeepTheNewestEntries)
{
    QString error;
    ASSERT_TRUE(
        LiveEndpoints::of(dev).addRoom(Json{{"liveRoomCode", "RC"}, {"liveRoomNo", "42"}, {"streamer", "u2"}}, &error))
        << error.toStdString();
    // Three joins past the bound are still answered with 10000: the bound trims the record, it
    // does not turn viewers away.
    for (qsizetype i = 0; i < LiveEndpoints::kRecordMax + 3; ++i)
        ASSERT_EQ(status(live("join/room", Json{{"liveRoomCode", "RC"}, {"liveRoomNo", "42"}})), 10000) << i;
    EXPECT_EQ(LiveEndpoints::of(dev).joins().size(), LiveEndpoints::kRecordMax);
    // An entry is the room's number and the viewer's uid with a slash between, 42 and u1 here; the
    // room code RC is not in it.
    EXPECT_EQ(LiveEndpoints::of(dev).joins().last(), QStringLiteral("42/u1"));
}

} // namespace stored_bounds_test
