// The meeting rooms of the stand-in service, used through the app's client by users with real accounts.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include "app/app_init_config.h"
#include "app/views/voice_live/api_voice_live.h"
#include "app/views/voice_live/entity/audience_detail_entity.h"
#include "app/views/voice_live/entity/audience_list_entity.h"
#include "app/views/voice_live/entity/live_home_background_entity.h"
#include "app/views/voice_live/entity/live_people_info_entity.h"
#include "app/views/voice_live/entity/open_live_entity.h"
#include "app/views/voice_live/entity/room_list_entity.h"
#include "app/views/voice_live/entity/voice_category_entity.h"
#include "devservice/control_endpoints.h"
#include "devservice/meeting_endpoints.h"
#include "tests/devservice/account_test_support.h"
#include "tests/support/account_users.h"
#include "tests/support/http_test_support.h"

namespace meeting_room_service_test {

namespace {

using namespace voice_live;

// Eight digits shared by the rooms opened here. Several expectations lean on the value: the
// keyword "345" in DayListHoldsTheRoom is a piece of it, and it begins with "12", the default
// password of annOpens.
const QString kCode = QStringLiteral("12345678");

// Three accounts and a hand-driven clock around one service. A request goes out as whoever as()
// signed in last, and time stands still until a test assigns m_now, so each test has to set both
// before a call whose answer depends on them.
class MeetingRoomService : public HttpTestBase {
protected:
    void SetUp() override
    {
        HttpTestBase::SetUp();
        // 10:00 on 16 December 2026 in local time. A 60-minute meeting opened now therefore ends
        // at 11:00, and the literal dates in the tests below are chosen around this moment.
        m_now = QDateTime(QDate(2026, 12, 16), QTime(10, 0)).toMSecsSinceEpoch();
        // The lambda reads m_now at each call instead of keeping its value, so assigning m_now
        // moves the service's time without another setClock.
        meetings().setClock([this] { return m_now; });
        ann = user("a1", "13800000001", "Ann");
        bob = user("b1", "13800000002", "Bob");
        cat = user("c1", "13800000003", "Cat");
    }

    using User = account_users::User;
    User user(const char *uid, const char *phone, const char *nickname)
    {
        return account_users::add(dev(), uid, phone, nickname);
    }
    // The switch lasts until the next as(), also across helper calls, so a test that changes sides
    // has to call it again before acting for the first user.
    void as(const User &u) { account_users::signInAs(u, QStringLiteral("1")); }

    MeetingEndpoints &meetings() { return MeetingEndpoints::of(dev()); }
    ApiVoiceLive &api() { return ApiVoiceLive::instance(); }
    QString nowText() const { return MeetingEndpoints::timeText(m_now); }

    // Ann opens the quick meeting kCode (password "12" unless none) and answers its meeting number.
    QString annOpens(const QString &password = QStringLiteral("12"))
    {
        // Ann stays signed in when this returns. A test that goes on as somebody else must call
        // as() first.
        as(ann);
        // Null and empty passwords differ here: QString() sends 2, a room without a password,
        // while a non-null string sends 1. The meeting starts at the current test time and lasts
        // 60 minutes.
        const BaseResponse opened =
            run(api().openLive(2, kCode, password.isNull() ? 2 : 1, nowText(), 60, password));
        // EXPECT rather than ASSERT, because the fatal macros return without a value and do not
        // compile in a function that returns QString.
        EXPECT_TRUE(opened.isSuccess()) << opened.getMsg().toStdString();
        const auto entity = opened.read<OpenLiveEntity>(ReadMode::strict, Decrypt::no);
        EXPECT_TRUE(entity);
        return entity ? entity->roomNo.value_or(QString()) : QString();
    }

    // The room as the signed-in user reads it.
    std::optional<RoomInfoEntity> info()
    {
        // Parts of the answer depend on the reader: identity and banSpeech are Bob's when Bob is
        // signed in. A refused or unreadable reply gives nullopt, so check the result first unless
        // the signed-in user is known to be let in.
        const BaseResponse reply = run(api().getLiveRoomDetail(kCode));
        const auto room = reply.read<RoomInfoEntity>(ReadMode::strict, Decrypt::no);
        if (!room)
            return std::nullopt;
        return *room;
    }

    // Status and text are checked together, because many different refusals share status 10001 and
    // differ in their message alone.
    void expectRefused(const BaseResponse &reply, std::int64_t status, const char *message)
    {
        EXPECT_EQ(reply.status, status);
        EXPECT_EQ(reply.getMsg(), QString::fromUtf8(message));
    }

    // Milliseconds since the epoch, which is why the tests add minutes as n * 60 * 1000.
    qint64 m_now = 0;
    User ann;
    User bob;
    User cat;
};

} // namespace

// One room is carried through its life: Bob joins, becomes an admin, leaves, and Ann ends the
// meeting. The steps build on one another, so moving one changes what the later ones expect.
TEST_F(MeetingRoomService, PasswordRolesAndOwnerRights)
{
    const QString no = annOpens();
    EXPECT_TRUE(no.startsWith(QLatin1Char('M')));
    EXPECT_NE(no, kCode);
    // The code is taken while its room exists, even for the owner who opened it and even with
    // other settings.
    expectRefused(run(api().openLive(2, kCode, 2, nowText(), 30)), 10001, "会议号已存在");

    as(bob);
    // A missing password and a wrong one get the same answer, 41012, whereas an unknown code gets
    // the general 10001.
    expectRefused(run(api().joinRoom(kCode, bob.uid)), 41012, "请输入会议密码");
    expectRefused(run(api().joinRoom(kCode, bob.uid, QStringLiteral("21"))), 41012, "请输入会议密码");
    expectRefused(run(api().joinRoom(QStringLiteral("87654321"), bob.uid)), 10001, "会议不存在");
    EXPECT_TRUE(run(api().joinRoom(kCode, bob.uid, QStringLiteral("12"))).isSuccess());

    auto room = info();
    ASSERT_TRUE(room.has_value());
    // "3" is the identity of a plain participant. It turns into "2" below once Ann makes Bob an
    // admin.
    EXPECT_EQ(room->identity, QStringLiteral("3"));
    EXPECT_EQ(room->userId, ann.uid);
    EXPECT_EQ(room->roomNo, no);
    EXPECT_EQ(room->status, QStringLiteral("1"));
    // Ann and Bob: the owner of a quick meeting counts as present from the moment she opens it.
    EXPECT_EQ(room->userCount, 2);
    // inRoom speaks of the owner, not of the reader. It is 1 here because Ann is in her meeting;
    // in StartAndEndFollowTheClock Bob has joined and still reads 2, since Ann has not.
    EXPECT_EQ(room->inRoom, 1);
    // No name was given on opening, so the service builds one from the owner's nickname.
    EXPECT_EQ(room->roomName, QStringLiteral("Ann的会议"));
    // The planned end, 60 minutes of 60 * 1000 ms after 10:00, thus 11:00. Ending the meeting
    // early replaces it.
    EXPECT_EQ(room->lastEndTime, MeetingEndpoints::timeText(m_now + 60 * 60 * 1000));
    // The password is not handed back, not even to a participant who has just typed it correctly.
    EXPECT_TRUE(room->roomPassword.is_null());
    ASSERT_TRUE(room->roomSeat.has_value());
    // Fatal on purpose: front() and back() below need a list that is not empty.
    ASSERT_EQ(room->roomSeat->size(), 8u);
    EXPECT_EQ(room->roomSeat->front().micId, QStringLiteral("1"));
    EXPECT_EQ(room->roomSeat->back().micId, QStringLiteral("8"));

    // A participant changes nothing of the room nor of its owner.
    expectRefused(run(api().kickUser(no, kCode, ann.uid)), 10001, "您没有权限");
    expectRefused(run(api().stopLive(no, kCode)), 10001, "仅房主可以操作");
    expectRefused(run(api().addOrRemoveLiveAdmin(no, bob.uid)), 10001, "仅房主可以操作");
    // Just one field is set. The value 2 is what annOpens sends for a room without a password, so
    // the refused change would have unlocked the room.
    RoomSettingsChange unlock;
    unlock.roomLock = 2;
    expectRefused(run(api().setLiveRoom(no, unlock)), 10001, "仅房主可以操作");

    as(ann);
    // The meeting number and the room code are not interchangeable.
    expectRefused(run(api().addOrRemoveLiveAdmin(kCode, bob.uid)), 10001, "会议不存在");
    EXPECT_TRUE(run(api().addOrRemoveLiveAdmin(no, bob.uid)).isSuccess());
    // This reply is a bare JSON array, so it is read as Json and its entries are turned into
    // records one at a time.
    const auto admins = run(api().getLiveAdminList(no)).read<Json>(ReadMode::strict, Decrypt::no);
    // Exactly one entry: the owner is not listed among her admins.
    ASSERT_TRUE(admins && admins->is_array() && admins->size() == 1);
    const auto admin = AudienceDetailEntity::fromJson((*admins)[0], nullptr);
    ASSERT_TRUE(admin.has_value());
    EXPECT_EQ(admin->userId, bob.uid);
    EXPECT_EQ(admin->nickname, QStringLiteral("Bob"));

    as(bob);
    // Read again without joining anew, so the new role shows at once in a meeting Bob is already
    // in.
    room = info();
    ASSERT_TRUE(room.has_value());
    EXPECT_EQ(room->identity, QStringLiteral("2"));
    // An admin still cannot remove the owner or end the meeting.
    expectRefused(run(api().kickUser(no, kCode, ann.uid)), 10001, "您没有权限");
    expectRefused(run(api().stopLive(no, kCode)), 10001, "仅房主可以操作");
    EXPECT_TRUE(run(api().leaveRoom(no, kCode)).isSuccess());

    as(ann);
    // Only the owner gets this far; the same call failed for Bob both as a participant and as an
    // admin.
    EXPECT_TRUE(run(api().stopLive(no, kCode)).isSuccess());
    // An ended meeting stays readable for its owner. It now has status "2", Ann is no longer in
    // it, and its end has moved from the planned 11:00 to the moment of stopping, 10:00.
    room = info();
    ASSERT_TRUE(room.has_value());
    EXPECT_EQ(room->status, QStringLiteral("2"));
    EXPECT_EQ(room->inRoom, 2);
    EXPECT_EQ(room->lastEndTime, nowText());
    as(bob);
    // The right password is given so that the refusal can only come from the meeting being over.
    expectRefused(run(api().joinRoom(kCode, bob.uid, QStringLiteral("12"))), 10001, "会议已结束");
}

TEST_F(MeetingRoomService, StrangersAndKickedUsersStayOut)
{
    // A null password opens the room to anyone who is signed in, so the refusals below have
    // nothing to do with the lock.
    const QString no = annOpens(QString());
    as(cat);
    // Neither signed in nor a member: no room record.
    expectRefused(run(api().getLiveRoomDetail(kCode)), 10001, "您不在会议中");
    // Cat's own uid now goes out with a made-up second value, and the join is refused as not
    // signed in: a correct uid in the request is not enough.
    AppInitConfig::instance().updateBaseMap(cat.uid, QStringLiteral("forged"));
    expectRefused(run(api().joinRoom(kCode, cat.uid)), 10001, "请先登录");
    // Signing in again replaces the forged value; without this the next join would be refused as
    // well.
    as(cat);
    EXPECT_TRUE(run(api().joinRoom(kCode, cat.uid)).isSuccess());
    as(ann);
    EXPECT_TRUE(run(api().kickUser(no, kCode, cat.uid)).isSuccess());
    const auto page =
        run(api().getLiveRoomUserCount(no, kCode, 1)).read<AudienceListEntity>(ReadMode::strict, Decrypt::no);
    ASSERT_TRUE(page && page->lists);
    // The kick took Cat off the list at once and left Ann. The size is checked fatally because the
    // next line reads the first entry.
    ASSERT_EQ(page->lists->size(), 1u);
    EXPECT_EQ((*page->lists)[0].userId, ann.uid);
    as(cat);
    // A kick outlasts the removal: the room has no password and Cat had joined before, yet she may
    // not return. Reading the room then fails just as it did before she first joined.
    expectRefused(run(api().joinRoom(kCode, cat.uid)), 10001, "您已被踢出房间");
    expectRefused(run(api().getLiveRoomDetail(kCode)), 10001, "您不在会议中");
}

// The meeting's state follows the endpoints' clock: not started, running, over.
TEST_F(MeetingRoomService, StartAndEndFollowTheClock)
{
    as(ann);
    // Half an hour ahead, 10:30. annOpens cannot be used here, as it opens a quick meeting that
    // starts now.
    const qint64 start = m_now + 30 * 60 * 1000;
    // The first argument, 1, makes this a scheduled meeting, in contrast to the 2 that annOpens
    // passes. It runs 30 minutes, from 10:30 to 11:00.
    ASSERT_TRUE(run(api().openLive(1, kCode, 2, MeetingEndpoints::timeText(start), 30)).isSuccess());
    as(bob);
    expectRefused(run(api().joinRoom(kCode, bob.uid)), 10001, "会议未开始");
    // Exactly the starting moment, which already counts as started.
    m_now = start;
    EXPECT_TRUE(run(api().joinRoom(kCode, bob.uid)).isSuccess());
    EXPECT_EQ(info()->status, QStringLiteral("1"));
    // A scheduled meeting's owner is not in it until she joins.
    EXPECT_EQ(info()->inRoom, 2);
    // Exactly the end, 11:00. That moment is already outside the meeting, so the status turns to
    // "2" without anyone stopping it.
    m_now = start + 30 * 60 * 1000;
    EXPECT_EQ(info()->status, QStringLiteral("2"));
}

TEST_F(MeetingRoomService, ChatBanEndsWithItsTime)
{
    const QString no = annOpens(QString());
    as(bob);
    ASSERT_TRUE(run(api().joinRoom(kCode, bob.uid)).isSuccess());
    EXPECT_EQ(info()->banSpeech, QStringLiteral("0"));
    // Bans need a role in the room: a plain participant is refused.
    expectRefused(run(api().banUser(no, 1, ann.uid)), 10001, "您没有权限");

    as(ann);
    struct Case {
        std::int64_t type;
        qint64 lastsMinutes; // -1: without end
    };
    // Bans are set over one another here, each from the same m_now, so a row also shows that a new
    // ban replaces the length of the one before.
    for (const Case c : {Case{1, 10}, Case{2, 60}, Case{3, 120}, Case{4, -1}}) {
        SCOPED_TRACE(c.type);
        // The previous round ended with Bob signed in, and he may not ban.
        as(ann);
        ASSERT_TRUE(run(api().banUser(no, c.type, bob.uid)).isSuccess());
        const qint64 from = m_now;
        as(bob);
        EXPECT_EQ(info()->banSpeech, QStringLiteral("1"));
        // For type 1 this is 10 * 60 * 1000 = 600000 ms. A ban without end has no length to test,
        // so it is looked at after a full day instead.
        const qint64 span = (c.lastsMinutes < 0 ? 24 * 60 : c.lastsMinutes) * 60 * 1000;
        // One second before the end the ban still holds, for type 1 at 599000 ms.
        m_now = from + span - 1000;
        EXPECT_EQ(info()->banSpeech, QStringLiteral("1"));
        m_now = from + span;
        // The end itself is free again, at 600000 ms for type 1. Types 2 and 3 are read at or
        // after the meeting's own end at 11:00, and the room still answers.
        EXPECT_EQ(info()->banSpeech, c.lastsMinutes < 0 ? QStringLiteral("1") : QStringLiteral("0"));
        // Back to 10:00, so that the next ban starts from the same moment as this one.
        m_now = from;
    }
    as(ann);
    // Type 0 lifts a ban. The one in force is type 4, which would not have run out by itself.
    ASSERT_TRUE(run(api().banUser(no, 0, bob.uid)).isSuccess());
    as(bob);
    EXPECT_EQ(info()->banSpeech, QStringLiteral("0"));
}

TEST_F(MeetingRoomService, SeatRules)
{
    const QString no = annOpens(QString());
    for (const User &u : {bob, cat}) {
        as(u);
        ASSERT_TRUE(run(api().joinRoom(kCode, u.uid)).isSuccess());
    }
    // The one who asks and the one whose seat changes may differ: who signs in, while the target
    // sits inside call. Keeping a function delays the request until the loop has signed in the
    // right user.
    struct Step {
        const char *name;
        const User *who;
        std::function<QCoro::Task<BaseResponse>()> call;
        bool succeeds;
    };
    // The returned lambda outlives this call, so target, action and mic are captured by value; the
    // room number stays a reference, as it lives as long as the test. Going by the step names,
    // action 1 takes a seat, 2 leaves it and 3 moves to another.
    auto seat = [&](const User &target, std::int64_t action, const char *mic) {
        return [&, action, mic, target] {
            return api().setLiveUserSeat(no, kCode, target.uid, action, QString::fromLatin1(mic), 1);
        };
    };
    // The order matters. Bob's move to seat 3 frees seat 1 for Cat's last step, the lock on seat 5
    // has to come before her try, and seat 3 is muted before Bob is taken off it.
    const std::vector<Step> steps = {
        {"Bob takes seat 1", &bob, seat(bob, 1, "1"), true},
        {"Cat takes Bob's seat", &cat, seat(cat, 1, "1"), false},
        {"Cat puts Bob off his seat", &cat, seat(bob, 2, "1"), false},
        {"the owner never sits", &ann, seat(ann, 1, "2"), false},
        {"Bob moves to seat 3", &bob, seat(bob, 3, "3"), true},
        {"Cat may not lock a seat", &cat,
         [&] { return api().setLiveUserSeatLock(no, kCode, 1, QStringLiteral("5")); }, false},
        {"Ann locks seat 5", &ann,
         [&] { return api().setLiveUserSeatLock(no, kCode, 1, QStringLiteral("5")); }, true},
        {"Cat takes the locked seat", &cat, seat(cat, 1, "5"), false},
        {"Ann mutes seat 3", &ann,
         [&] { return api().setLiveUserSeatMute(no, kCode, 1, QStringLiteral("3")); }, true},
        {"Ann takes Bob off seat 3", &ann, seat(bob, 2, "3"), true},
        {"Cat takes seat 1", &cat, seat(cat, 1, "1"), true},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        as(*s.who);
        EXPECT_EQ(run(s.call()).isSuccess(), s.succeeds);
    }
    // Read as Cat, who made the last step. Seats are counted from 1 and the list from 0, so
    // seats[2] is seat 3 and seats[4] is seat 5.
    const auto room = info();
    ASSERT_TRUE(room && room->roomSeat);
    const auto &seats = *room->roomSeat;
    EXPECT_EQ(seats[0].userId, cat.uid);
    EXPECT_EQ(seats[0].isSomeoneOnMic, true);
    // A seat that was left has an empty userId, while its mute stays: the mute belongs to the seat
    // and not to the person who sat there.
    EXPECT_EQ(seats[2].userId, QString());
    EXPECT_EQ(seats[2].isMute, true);
    EXPECT_EQ(seats[4].isLock, true);
    EXPECT_EQ(seats[4].isSomeoneOnMic, false);
}

TEST_F(MeetingRoomService, DayListHoldsTheRoom)
{
    const QString no = annOpens();
    RoomSettingsChange remark;
    remark.roomNotice = QStringLiteral("季度复盘");
    ASSERT_TRUE(run(api().setLiveRoom(no, remark)).isSuccess());
    // The minutes are set on the service directly, since this test needs them merely as something
    // to search.
    ASSERT_TRUE(meetings().changeRoom(kCode, Json{{"summary", "预算通过"}}));
    // The first ten characters of the time text are the date, "2026-12-16", which is the form the
    // day filter takes.
    const QString today = nowText().left(10);
    struct Case {
        const char *name;
        QString keyword;
        QString day;
        int rooms;
    };
    // The keyword rows aim at different fields of the one room, and a match inside the text is
    // enough: "345" finds 12345678. Case does not count, as "ann" finds Ann. A null keyword or day
    // sets no filter.
    const std::vector<Case> cases = {
        {"that day", QString(), today, 1},
        {"another day", QString(), QStringLiteral("2026-12-17"), 0},
        {"name keyword", QStringLiteral("Ann的"), QString(), 1},
        {"code keyword", QStringLiteral("345"), QString(), 1},
        {"remark keyword", QStringLiteral("复盘"), QString(), 1},
        {"initiator keyword", QStringLiteral("ann"), QString(), 1},
        {"minutes keyword", QStringLiteral("预算"), QString(), 1},
        {"keyword that matches nothing", QStringLiteral("周报"), QString(), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const BaseResponse reply = run(api().getRoomList(1, 100, ann.uid, c.keyword, c.day));
        ASSERT_TRUE(reply.isSuccess());
        // RoomListEntity would also accept "list", so the raw key is checked to make sure the
        // service writes "lists" even for a page without rooms.
        ASSERT_TRUE(reply.data.contains("lists"));
        const auto page = reply.read<RoomListEntity>(ReadMode::strict, Decrypt::no);
        ASSERT_TRUE(page && page->lists);
        ASSERT_EQ(int(page->lists->size()), c.rooms);
        // A row that expects no room must not touch the first entry.
        if (c.rooms)
            EXPECT_EQ((*page->lists)[0].roomCode, kCode);
    }
    // Bob has not joined: the room is not his.
    as(bob);
    // Neither keyword nor day is given, so nothing but Bob's absence from the room can empty this
    // page.
    const auto page =
        run(api().getRoomList(1, 100, bob.uid)).read<RoomListEntity>(ReadMode::strict, Decrypt::no);
    ASSERT_TRUE(page && page->lists);
    EXPECT_TRUE(page->lists->empty());
}

TEST_F(MeetingRoomService, RoomSurvivesARestartWithItsPasswordUnreadable)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QString::fromLatin1(MeetingEndpoints::kDataFileName));
    // Set before the room is opened, so that the room and the later admin change are written to
    // this file.
    ASSERT_TRUE(meetings().useDataFile(file));
    // A long, unusual password is needed for the search below: "12" would be found anyway, as part
    // of the room code.
    const QString no = annOpens(QStringLiteral("open-sesame-42"));
    // Bob never joins. His role alone has to come back from the file.
    ASSERT_TRUE(run(api().addOrRemoveLiveAdmin(no, bob.uid)).isSuccess());

    QFile kept(file);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The password must not stand in the file as typed.
    EXPECT_FALSE(kept.readAll().contains("open-sesame-42"));
    // Masking leaves just the two read bits of group and others, and both have to be off.
    EXPECT_EQ(kept.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              QFileDevice::Permissions());

    // A second service in the same process plays the restart: it shares nothing with the first but
    // the file and the test clock.
    DevService restarted;
    MeetingEndpoints &again = MeetingEndpoints::of(restarted);
    // With the same clock the 10:00 to 11:00 meeting is still running, which the status "1" below
    // depends on.
    again.setClock([this] { return m_now; });
    QString error;
    ASSERT_TRUE(again.useDataFile(file, &error)) << error.toStdString();
    // Asked straight from the endpoints as Bob, because nobody signs in at the second service.
    const auto room = again.roomAs(kCode, bob.uid);
    ASSERT_TRUE(room.has_value());
    EXPECT_EQ(json_util::text(*room, "roomNo"), no);
    EXPECT_EQ(json_util::text(*room, "identity"), QStringLiteral("2"));
    EXPECT_EQ(json_util::text(*room, "status"), QStringLiteral("1"));
    // The lock is still on after the restart, although the password itself cannot be read from the
    // file.
    EXPECT_EQ(json_util::integer(*room, "roomLock"), 1);
}

// The control route shapes a room for tests; only what it names changes.
TEST_F(MeetingRoomService, ControlRouteSetsEndStatusAndSummary)
{
    annOpens();
    EXPECT_TRUE(
        meetings().changeRoom(kCode, Json{{"summary", "纪要"}, {"lastEndTime", "2026-12-16 10:30:00"}}));
    // A time that cannot be read is refused and must leave the 10:30 set just before, which the
    // check of lastEndTime below confirms.
    EXPECT_FALSE(meetings().changeRoom(kCode, Json{{"lastEndTime", "soon"}}));
    EXPECT_FALSE(meetings().changeRoom(QStringLiteral("1"), Json{{"summary", "x"}}));
    auto room = info();
    ASSERT_TRUE(room.has_value());
    EXPECT_EQ(room->summary, QStringLiteral("纪要"));
    EXPECT_EQ(room->lastEndTime, QStringLiteral("2026-12-16 10:30:00"));
    // The status is forced here against the clock: at 10:00 the meeting would otherwise read as
    // running.
    EXPECT_TRUE(meetings().changeRoom(kCode, Json{{"status", "3"}}));
    EXPECT_EQ(info()->status, QStringLiteral("3"));

    // The same over HTTP, for tests that drive the program from outside.
    QNetworkAccessManager network;
    const account_test::Answer answer = account_test::finish(
        account_test::postJson(network, dev(), QStringLiteral("devservice/meetings/") + kCode,
                               Json{{"status", "1"}, {"summary", "二"}}));
    ASSERT_TRUE(answer.json.has_value());
    // The route answers 10000 when it has changed a room and 10001 for a code it does not know,
    // both as JSON.
    EXPECT_EQ(json_util::integer(*answer.json, "status"), 10000);
    EXPECT_EQ(info()->status, QStringLiteral("1"));
    EXPECT_EQ(info()->summary, QStringLiteral("二"));
    const account_test::Answer unknown = account_test::finish(account_test::postJson(
        network, dev(), QStringLiteral("devservice/meetings/1"), Json{{"status", "1"}}));
    ASSERT_TRUE(unknown.json.has_value());
    EXPECT_EQ(json_util::integer(*unknown.json, "status"), 10001);
}

// The lookups every room sheet makes read into their records; the text check passes until the failure
// switch refuses it, and then the service's reason is toasted.
TEST_F(MeetingRoomService, LookupsAndTheTextCheck)
{
    as(ann);
    // The room types come as a bare array, unlike the backgrounds, which come as a page with
    // "lists".
    const auto types = run(api().getCategoryList()).read<Json>(ReadMode::strict, Decrypt::no);
    ASSERT_TRUE(types && types->is_array() && !types->empty());
    for (const Json &type : *types) {
        const auto entity = VoiceCategoryEntity::fromJson(type, nullptr);
        ASSERT_TRUE(entity && entity->typeId && entity->typeName);
    }
    const auto backgrounds =
        run(api().getLiveRoomBackgroundList()).read<LiveHomeBackgroundEntity>(ReadMode::strict, Decrypt::no);
    ASSERT_TRUE(backgrounds && backgrounds->lists && !backgrounds->lists->empty());
    EXPECT_TRUE(backgrounds->lists->front().backgroundUrl.has_value());
    // Despite its name this call takes a user's uid and answers with that person's profile; an
    // unknown uid is refused.
    const auto profile =
        run(api().getLiveRoomInfo(bob.uid)).read<LivePeopleInfoEntity>(ReadMode::strict, Decrypt::no);
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->nickname, QStringLiteral("Bob"));
    EXPECT_EQ(profile->userId, bob.uid);
    EXPECT_FALSE(run(api().getLiveRoomInfo(QStringLiteral("nobody"))).isSuccess());

    EXPECT_TRUE(run(api().checkMessageSafe(QStringLiteral("你好"))).isSuccess());
    // Set after the passing check, because from here on the named path answers with this status
    // and message.
    ASSERT_TRUE(ControlEndpoints::of(dev()).setFailures(
        Json{{"refusePath", "io-im/api/chat/checkText"}, {"msg", "内容违规"}, {"status", 30004}}));
    const BaseResponse refusedText = run(api().checkMessageSafe(QStringLiteral("坏话")));
    EXPECT_EQ(refusedText.status, 30004);
    EXPECT_EQ(toastText(), QStringLiteral("内容违规"));
}

} // namespace meeting_room_service_test
