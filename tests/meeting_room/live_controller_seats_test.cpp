// Seats and admins from the controller: each change is asked of the service first and told to the room only
// once the service agreed; the user's own microphone follows the seat.
#include "tests/meeting_room/meeting_room_test_fixture.h"

#include "app/provider/user_info_vm.h"
#include "l10n/s.h"
#include "app/generated/toolkit_locale.h"

namespace meeting_room_test {

namespace {

// Seating a user during setup posts to this same path, so a count of its requests includes the
// setup's own. Compare with a count taken beforehand, or allow for that first one.
const QString kSeatPath = QStringLiteral("io-live/api/voice/chat/room/update/seat");
const QString kLockPath = QStringLiteral("io-live/api/voice/chat/room/lock/seat");
const QString kMutePath = QStringLiteral("io-live/api/voice/chat/room/ban/seat");
const QString kSetAdminPath = QStringLiteral("io-live/api/voice/chat/room/set/admin");

// Adds a fourth account to the fixture's Ann, Bob and Cat. The tests act through the controller,
// then check three things separately: the request the service got, the messages published to the
// room, and the seat or microphone state held locally.
class MeetingSeatsTest : public MeetingRoomTest {
protected:
    void SetUp() override
    {
        S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
        MeetingRoomTest::SetUp();
        // The uid "34" is written out in the expected seat record of the admin's leaving test, so
        // the two must change together.
        me = account_users::add(dev(), "34", "13800000034", "Dan");
    }

public:
    // Ann's room with "me" entered (seated on `seat` unless empty; admin when `admin`) and ready.
    QPointer<LiveController> enterAs(const QString &seat, bool admin = false)
    {
        annOpens();
        // Only the owner may appoint, so the account switches to Ann after joining and back again
        // before the seat is taken. The seat therefore comes after the appointment here, while a
        // plain participant joins and sits in one step.
        if (admin) {
            joins(me);
            as(ann);
            EXPECT_TRUE(run(api().addOrRemoveLiveAdmin(roomNo, me.uid)).isSuccess());
            if (!seat.isEmpty()) {
                as(me);
                EXPECT_TRUE(run(api().setLiveUserSeat(roomNo, kCode, me.uid, 1, seat, 1)).isSuccess());
            }
        } else {
            joins(me, seat);
        }
        const QPointer<LiveController> c = enter(me, false);
        if (c) {
            // The room is not ready right after connecting; this second makes it so. Tests of the
            // state before readiness call enter() directly instead.
            oneSecond();
            answered(kInfoPath);
        }
        return c;
    }
    // The data messages published since `from`, as {msgType, content}.
    QList<std::pair<int, QString>> sentSince(qsizetype from) const
    {
        QList<std::pair<int, QString>> out;
        // `from` is the message count noted before the action, so it is also the index of the
        // first new message. It holds only for the room it was read from and must be read again
        // after entering anew.
        for (qsizetype i = from; i < room()->sentData().size(); ++i) {
            // A payload that does not parse is skipped without a failure. A missing msgType reads
            // as -1 and missing content as an empty string.
            const std::optional<Json> e = json_util::parse(room()->sentData().at(i).payload);
            if (e)
                out.append(
                    {e->value("msgType", -1), QString::fromStdString(e->value("content", std::string()))});
        }
        return out;
    }
    Json lastRequest(const QString &path)
    {
        const auto all = dev().requestsFor(path);
        // A null Json stands both for no request at all and for a last request whose body was not
        // JSON.
        return all.isEmpty() || !all.back().json ? Json() : *all.back().json;
    }
    User me;
};

} // namespace

TEST_F(MeetingSeatsTest, BeforeTheRoomIsReadyNothingIsAsked)
{
    annOpens();
    joins(me, QStringLiteral("2"));
    const QPointer<LiveController> c = enter(me, false);
    ASSERT_TRUE(c);
    ASSERT_FALSE(c->roomReady());
    run(c->setSeat(me.uid, 3, QStringLiteral("5"), true));
    EXPECT_EQ(toastCount("正在加载房间，请稍后操作..."), 1);
    EXPECT_EQ(requests(kSeatPath), 1) << "only the fixture's own take";
}

TEST_F(MeetingSeatsTest, MovingOwnSeatAsksThenTellsTheRoomAndRebuildsTheAudience)
{
    const QPointer<LiveController> c = enterAs(QStringLiteral("2"));
    ASSERT_TRUE(c && c->roomReady() && c->myMic());
    // Counted after entering, so anything published on the way in stays out of the comparison.
    const qsizetype sent = room()->sentData().size();
    // In these tests 3 moves a seated user, 1 takes a seat and 2 leaves one. Here Dan goes from
    // seat 2 to seat 5.
    run(c->setSeat(me.uid, 3, QStringLiteral("5"), true));
    answered(kInfoPath);
    const Json asked = lastRequest(kSeatPath);
    EXPECT_EQ(asked.value("isUpSeat", 0), 3);
    EXPECT_EQ(asked.value("roomSeat", std::string()), "5");
    EXPECT_EQ(asked.value("proactive", 0), 1);
    EXPECT_EQ(asked.value("userId", std::string()), me.uid.toStdString());
    EXPECT_EQ(sentSince(sent), (QList<std::pair<int, QString>>{{13, QString()}}));
    ASSERT_TRUE(c->myMic());
    EXPECT_EQ(c->myMic()->micId, QStringLiteral("5"));
}

TEST_F(MeetingSeatsTest, ARefusedTakeSendsNothingAndChangesNothing)
{
    const QPointer<LiveController> c = enterAs(QStringLiteral("2"));
    ASSERT_TRUE(c);
    as(ann);
    // Ann locks the seat directly at the service and no room message announces it, so the refusal
    // has to come from the service's answer to the take.
    ASSERT_TRUE(run(api().setLiveUserSeatLock(roomNo, kCode, 1, QStringLiteral("5"))).isSuccess());
    as(me);
    const qsizetype sent = room()->sentData().size();
    // Comparing the number of toggles, not just the last one, also catches a microphone switched
    // off and straight back on.
    const qsizetype toggles = room()->toggles().size();
    run(c->setSeat(me.uid, 3, QStringLiteral("5"), true));
    answered(kInfoPath);
    EXPECT_TRUE(sentSince(sent).isEmpty());
    EXPECT_EQ(room()->toggles().size(), toggles);
    EXPECT_EQ(c->myMic()->micId, QStringLiteral("2"));
}

TEST_F(MeetingSeatsTest, TakingAMutedSeatTurnsTheMicrophoneOff)
{
    annOpens();
    annMutes(QStringLiteral("6"));
    joins(me);
    const QPointer<LiveController> c = enter(me, false);
    ASSERT_TRUE(c);
    oneSecond();
    answered(kInfoPath);
    // The flag is on even though Dan has no seat yet. Without this check the later "off" would not
    // show that taking the muted seat changed anything.
    ASSERT_TRUE(c->micOn());
    run(c->setSeat(me.uid, 1, QStringLiteral("6"), true));
    answered(kInfoPath);
    EXPECT_FALSE(c->micOn());
    EXPECT_EQ(room()->toggles().back(), QStringLiteral("microphone off"));
}

TEST_F(MeetingSeatsTest, AnAdminLeavingTheirSeatFromTheSheetPublishesTheFullSeatRecord)
{
    const QPointer<LiveController> c = enterAs(QStringLiteral("3"), true);
    ASSERT_TRUE(c && c->isAdmin());
    const qsizetype sent = room()->sentData().size();
    run(c->setSeat(me.uid, 2, QStringLiteral("3"), false, 1));
    answered(kInfoPath);
    const auto out = sentSince(sent);
    ASSERT_EQ(out.size(), 1);
    EXPECT_EQ(out.front().first, 8);
    // Compared as raw text, so key order and the explicit nulls count. Only the seat, the user and
    // isSomeoneOnMic carry values; every other field is null.
    EXPECT_EQ(out.front().second,
              QStringLiteral(R"({"micId":"3","userId":"34","nickName":null,"isSomeoneOnMic":false,)"
                             R"("isMute":null,"isLock":null,"userVip":null,"headFrameUrl":null})"));
    EXPECT_EQ(room()->toggles().back(), QStringLiteral("microphone off"));
    EXPECT_FALSE(c->myMic());
}

TEST_F(MeetingSeatsTest, AnAcceptedInvitationWhileSeatedIsATakeOfTheOfferedSeat)
{
    const QPointer<LiveController> c = enterAs(QStringLiteral("2"));
    ASSERT_TRUE(c);
    // Although Dan already sits on seat 2, an accepted invitation is sent as a take (1), not a
    // move (3). The last argument reaches the service as `proactive`: 2 here, 1 when the user
    // moves on their own.
    run(c->setSeat(me.uid, 1, QStringLiteral("5"), false, 2));
    answered(kInfoPath);
    const Json asked = lastRequest(kSeatPath);
    EXPECT_EQ(asked.value("isUpSeat", 0), 1);
    EXPECT_EQ(asked.value("proactive", 0), 2);
    EXPECT_EQ(asked.value("roomSeat", std::string()), "5");
    ASSERT_TRUE(c->myMic());
    EXPECT_EQ(c->myMic()->micId, QStringLiteral("5"));
}

TEST_F(MeetingSeatsTest, ManagersLockMuteAndInvite)
{
    annOpens();
    joins(bob, QStringLiteral("2"));
    const QPointer<LiveController> c = enter(ann, true);
    ASSERT_TRUE(c && c->isOwner());
    oneSecond();
    answered(kInfoPath);
    // Kept to show that locking somebody else's seat leaves the owner's own microphone as it was.
    const bool ownerMic = c->micOn();

    qsizetype sent = room()->sentData().size();
    run(c->lockSeat(1, QStringLiteral("2")));
    answered(kInfoPath);
    auto out = sentSince(sent);
    ASSERT_EQ(out.size(), 1);
    EXPECT_EQ(out.front().first, 11);
    const std::optional<Json> locked = json_util::parse(out.front().second);
    ASSERT_TRUE(locked);
    EXPECT_EQ(locked->value("isLock", false), true);
    EXPECT_EQ(locked->value("userId", std::string()), bob.uid.toStdString()) << "the holder is told along";
    // seatOf() returns a pointer, so this must stop the test before the lines below dereference
    // it.
    ASSERT_NE(c->seatOf(QStringLiteral("2")), nullptr);
    EXPECT_EQ(c->seatOf(QStringLiteral("2"))->userId, bob.uid) << "a locked seat keeps its holder";
    EXPECT_EQ(c->seatOf(QStringLiteral("2"))->isLock, true);
    EXPECT_EQ(c->micOn(), ownerMic);

    sent = room()->sentData().size();
    run(c->lockMic(bob.uid, 1, QStringLiteral("2")));
    answered(kInfoPath);
    // The mute request reuses the isUpSeat key, where 1 means mute rather than take a seat.
    EXPECT_EQ(lastRequest(kMutePath).value("isUpSeat", 0), 1);
    out = sentSince(sent);
    ASSERT_EQ(out.size(), 1);
    EXPECT_EQ(out.front().first, 12);
    // Parsed before comparing, so key order does not matter here. Only isMute is set; the null
    // fields include isSomeoneOnMic, although Bob still holds the seat.
    EXPECT_EQ(json_util::parse(out.front().second),
              std::optional<Json>(
                  Json::parse(R"({"micId":"2","userId":"b1","nickName":null,"isSomeoneOnMic":null,)"
                              R"("isMute":true,"isLock":null,"userVip":null,"headFrameUrl":null})")));
    EXPECT_EQ(c->seatOf(QStringLiteral("2"))->isMute, true);

    // An invitation is only a message to the room: neither the seat nor the lock path may be
    // asked. Cat has not joined in this test, and the offer is published all the same.
    const int seatRequests = requests(kSeatPath), lockRequests = requests(kLockPath);
    sent = room()->sentData().size();
    run(c->inviteUser(cat.uid, QStringLiteral("5")));
    answered(kInfoPath);
    EXPECT_EQ(requests(kSeatPath), seatRequests);
    EXPECT_EQ(requests(kLockPath), lockRequests);
    out = sentSince(sent);
    ASSERT_EQ(out.size(), 1);
    EXPECT_EQ(out.front().first, 15);
    const std::optional<Json> offer = json_util::parse(out.front().second);
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->value("userId", std::string()), "c1");
    EXPECT_EQ(offer->value("micId", std::string()), "5");
    EXPECT_EQ(offer->value("isMute", false), true);
    EXPECT_EQ(offer->value("isSomeoneOnMic", false), true);
}

TEST_F(MeetingSeatsTest, AdminsAreSetAndRemovedOnlyOnceTheServiceAgrees)
{
    annOpens();
    joins(bob, QStringLiteral("1"));
    joins(cat, QStringLiteral("2"));
    const QPointer<LiveController> c = enter(ann, true);
    ASSERT_TRUE(c);
    oneSecond();
    answered(kInfoPath);

    int actions = 0;
    qsizetype sent = room()->sentData().size();
    // Two people are appointed in one call, with their ids joined by a comma, and the callback
    // runs once per call, not once per person.
    run(c->setAdmin([&] { ++actions; }, bob.uid + "," + cat.uid));
    answered(kInfoPath);
    EXPECT_EQ(actions, 1);
    const Json appointed = lastRequest(kSetAdminPath);
    EXPECT_EQ(appointed.value("adminUserIds", std::string()), "b1,c1");
    // The list that was not given is left out of the body altogether rather than sent empty.
    EXPECT_FALSE(appointed.contains("noAdminUserIds"));
    EXPECT_EQ(sentSince(sent), (QList<std::pair<int, QString>>{{1, QStringLiteral("b1,c1")}}));

    sent = room()->sentData().size();
    run(c->setAdmin([&] { ++actions; }, QString(), cat.uid));
    answered(kInfoPath);
    EXPECT_EQ(actions, 2);
    const Json removed = lastRequest(kSetAdminPath);
    EXPECT_FALSE(removed.contains("adminUserIds"));
    EXPECT_EQ(removed.value("noAdminUserIds", std::string()), "c1");
    // A removal is told with the same message type as an appointment, and its content is again
    // just the ids.
    EXPECT_EQ(sentSince(sent), (QList<std::pair<int, QString>>{{1, QStringLiteral("c1")}}));

    // Only the owner may appoint: as an admin the service refuses, nothing runs and nothing is told.
    run(c->disconnect());
    // obtain() hands back the running controller while one exists, so Ann's must be gone before
    // Bob enters with his own.
    ASSERT_TRUE(tornDown());
    const QPointer<LiveController> b = enter(bob, false);
    ASSERT_TRUE(b);
    oneSecond();
    answered(kInfoPath);
    ASSERT_TRUE(b->isAdmin());
    // Bob is in a new media room, so the earlier count no longer applies.
    sent = room()->sentData().size();
    run(b->setAdmin([&] { ++actions; }, cat.uid));
    answered(kInfoPath);
    // Still 2 from Ann's two calls: the refused appointment never ran its callback.
    EXPECT_EQ(actions, 2);
    EXPECT_TRUE(sentSince(sent).isEmpty());
}

} // namespace meeting_room_test
