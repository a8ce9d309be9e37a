// The meeting room's data messages: what the controller does with each message it receives, by sender
// (owner, admin, plain participant, the server), and what it sends.
#include "tests/meeting_room/meeting_room_test_fixture.h"

#include <functional>

#include "app/provider/user_info_vm.h"
#include "l10n/s.h"

namespace meeting_room_test {

namespace {

const QString kAdminPath = QStringLiteral("io-live/api/voice/chat/room/admin/list");
// Only ever joined to the media room: this identity takes no seat and is not an admin when a test
// starts.
const QString kPlain = QStringLiteral("p9");

// Builds the outer message. A string content goes in as it is, while an object is dumped to text
// first, so content is a string either way. An empty userId becomes JSON null. The fixed nickName
// is what the invitation row later expects as the inviter.
QByteArray envelope(std::int64_t type, const Json &content, const QString &userId = QString())
{
    Json e = Json::object();
    e["msgType"] = type;
    e["content"] = content.is_string() ? content : Json(content.dump());
    e["userId"] = userId.isEmpty() ? Json() : Json(userId.toStdString());
    e["nickName"] = "邀请人";
    return QByteArray::fromStdString(e.dump());
}

// Describes a seat for the seat messages (8, 11, 12 and 15). Fields in extra are merged last and
// replace a field of the same name.
Json seat(const QString &micId, const QString &userId, const Json &extra = Json::object())
{
    Json s{{"micId", micId.toStdString()}, {"userId", userId.toStdString()}};
    s.update(extra);
    return s;
}

// The content of a chat line. The userId here is the writer the line claims, which the tests set
// equal to or different from the identity that sends it.
Json line(const QString &userId, const char *content)
{
    return Json{{"name", "某人"}, {"content", content}, {"userId", userId.toStdString()}, {"msgType", 0}};
}

// Adds a seated member and recorders for two controller signals to the room fixture. Invitations
// are kept as "inviter@seat", and flights counts the gift animations asked for.
class MeetingMessagesTest : public MeetingRoomTest {
protected:
    void SetUp() override
    {
        MeetingRoomTest::SetUp();
        // The id 34 is chosen for the messages that carry a list of ids: "12,34" names this user,
        // while "12,345" merely contains the same digits and must not match. The base SetUp has to
        // run first, since the account is added to the service it prepares.
        me = account_users::add(dev(), "34", "13800000034", "Dan");
    }

public:
    // The room with Cat as admin and "me" (id 34) seated on seat 1, entered and ready; Ann and Cat are
    // in the media room.
    QPointer<LiveController> enterAsSeatedMember()
    {
        // The order matters: the room must exist before anyone joins, and Cat is made admin before
        // this user enters, so that the admin list read on entry already holds her. ASSERT macros
        // need a void function, so failures here are EXPECTs and the caller asserts on the
        // returned pointer.
        annOpens();
        joins(cat);
        as(ann);
        EXPECT_TRUE(run(api().addOrRemoveLiveAdmin(roomNo, cat.uid)).isSuccess());
        joins(me, QStringLiteral("1"));
        const QPointer<LiveController> c = enter(me, false);
        EXPECT_TRUE(c);
        if (!c)
            return c;
        // The controller is also the context object, so both connections end with it and neither
        // recorder is called for a controller that is gone.
        QObject::connect(
            c, &LiveController::seatInvitation, c,
            [this](const QString &inviter, const QString &micId) { invitations << inviter + "@" + micId; });
        QObject::connect(c, &LiveController::giftAnimationRequested, c, [this] { ++flights; });
        oneSecond();
        room()->join(ann.uid, QStringLiteral("Ann_1"));
        room()->join(cat.uid, QStringLiteral("Cat_0"));
        room()->join(kPlain, QStringLiteral("Plain_1"));
        answered(kAdminPath);
        return c;
    }
    // Delivers one packet as if from the given identity, or from the server when sender is empty.
    // Pending work is drained before it returns, so the caller can check the resulting state at
    // once.
    void receive(const std::optional<QString> &sender, const QByteArray &payload, const QString &topic = {})
    {
        room()->sendData(sender, payload, topic, false);
        test_wait::drain();
        answered(kInfoPath);
    }
    // The microphone switches recorded since an earlier count, so that a row sees only what its
    // own message caused.
    QStringList newToggles(qsizetype from) const { return room()->toggles().mid(from); }

    User me;
    QStringList invitations;
    int flights = 0;
};

// One room, one message after another, with the state after each.
TEST_F(MeetingMessagesTest, EachMessageActsOnlyForItsSenderAndTarget)
{
    const QPointer<LiveController> c = enterAsSeatedMember();
    ASSERT_TRUE(c);
    ASSERT_TRUE(c->myMic());
    EXPECT_TRUE(c->adminIds().contains(cat.uid)) << "the admins are read on entry";
    // The last one, server, is left without a value on purpose: it stands for a packet that has no
    // sender identity.
    const std::optional<QString> owner = ann.uid, admin = cat.uid, plain = kPlain, server;

    // One message and its expected effect. The rows share one room and build on each other: the
    // ban set by 17 is still there when a plain participant's 18 fails to lift it, and the flight
    // and effect counts are running totals. Moving or removing a row can change what later rows
    // must expect.
    struct Row {
        const char *name;
        std::function<void()> before; // what the service changed first
        std::optional<QString> sender;
        QString topic;
        QByteArray payload;
        std::function<void()> check;
    };
    // Counts taken just before each message. The lambdas below capture them by reference, so the
    // same helpers measure the growth for whichever row is running.
    qsizetype lines = 0, toggles = 0;
    int reloads = 0, changesBefore = 0;
    const auto chatGrew = [&](qsizetype by) { EXPECT_EQ(qsizetype(c->chatList().size()) - lines, by); };
    const auto reloaded = [&](int times) { EXPECT_EQ(requests(kInfoPath) - reloads, times); };
    const auto noToggle = [&] { EXPECT_EQ(newToggles(toggles), QStringList{}); };
    const QString on = QStringLiteral("microphone on"), off = QStringLiteral("microphone off");
    const std::string meId = me.uid.toStdString();

    const Row rows[] = {
        {"17 naming another user",
         {},
         owner,
         {},
         envelope(17, cat.uid.toStdString()),
         [&] { EXPECT_FALSE(c->isBanned()); }},
        {"17 naming me from the owner",
         {},
         owner,
         {},
         envelope(17, meId),
         [&] { EXPECT_TRUE(c->isBanned()); }},
        {"18 naming me from a plain participant",
         {},
         plain,
         {},
         envelope(18, meId),
         [&] { EXPECT_TRUE(c->isBanned()); }},
        {"18 naming me from the admin",
         {},
         admin,
         {},
         envelope(18, meId),
         [&] { EXPECT_FALSE(c->isBanned()); }},
        {"5 naming another user from the owner",
         {},
         owner,
         {},
         envelope(5, cat.uid.toStdString()),
         [&] {
             // Naming someone else must not make this user leave, and the same holds below when
             // the right name comes from a sender without the role.
             EXPECT_EQ(requests(kLeavePath), 0);
             EXPECT_TRUE(toasts.isEmpty());
         }},
        {"5 naming me from a plain participant",
         {},
         plain,
         {},
         envelope(5, meId),
         [&] {
             EXPECT_EQ(requests(kLeavePath), 0);
             EXPECT_TRUE(toasts.isEmpty());
         }},
        {"1 \"12,345\" for id 34", {}, owner, {}, envelope(1, "12,345"), [&] { reloaded(0); }},
        {"1 \"12,34\" for id 34", {}, owner, {}, envelope(1, "12,34"), [&] { reloaded(1); }},
        {"2 \"2\" from the owner",
         {},
         owner,
         {},
         envelope(2, "2"),
         [&] { EXPECT_EQ(c->roomInfo()->screenSpeech, 2); }},
        {"2 \"1\" from a plain participant",
         {},
         plain,
         {},
         envelope(2, "1"),
         [&] { EXPECT_EQ(c->roomInfo()->screenSpeech, 2); }},
        {"4 to \"A,B\"",
         {},
         plain,
         {},
         envelope(4, Json{{"giftName", "花"},
                          {"giftGif", "https://cdn.example/flower.svga"},
                          {"fromUserId", kPlain.toStdString()},
                          {"fromUserName", "房主"},
                          {"toUserName", "A,B"}}),
         [&] {
             chatGrew(1);
             ASSERT_GE(c->chatList().size(), 1u);
             // The new line sits at index lines, the list's size before the message. The comma
             // between the two receivers is shown as "、", and the gift adds one line, one flight
             // and one effect, not one for each receiver.
             EXPECT_EQ(c->chatList()[lines].name, QStringLiteral("A、B")) << "one line names both";
             const std::optional<Json> record = json_util::parse(c->chatList()[lines].content.value_or(QString()));
             ASSERT_TRUE(record);
             EXPECT_EQ(record->value("fromUserName", std::string()), "Plain")
                 << "the giver as the media server names them, not as the packet says";
             EXPECT_EQ(c->chatList()[lines].msgType, 4);
             EXPECT_EQ(c->chatList()[lines].userId, kPlain);
             EXPECT_EQ(flights, 1);
             EXPECT_EQ(c->giftQueue().size(), 1u);
         }},
        {"4 naming 21 receivers",
         {},
         plain,
         {},
         envelope(4, Json{{"giftName", "花"},
                          {"giftGif", "https://cdn.example/flower.svga"},
                          {"fromUserId", kPlain.toStdString()},
                          {"toUserName", QStringList(21, QStringLiteral("X")).join(',').toStdString()}}),
         [&] {
             // The whole message is dropped, not cut down to fewer receivers: no line is added,
             // and the flight and the effect counted here are still those of the row before.
             chatGrew(0);
             EXPECT_EQ(flights, 1);
             EXPECT_EQ(c->giftQueue().size(), 1u);
         }},
        {"4 naming 21 receiver ids",
         {},
         plain,
         {},
         envelope(4, Json{{"giftName", "花"},
                          {"fromUserId", kPlain.toStdString()},
                          {"toUserId", QStringList(21, QStringLiteral("1")).join(',').toStdString()},
                          {"toUserName", "A"}}),
         [&] {
             // Here there is a single name but 21 ids, so the list of ids is limited independently
             // of the list of names.
             chatGrew(0);
             EXPECT_EQ(flights, 1);
         }},
        {"3 \"2\" from the admin",
         {},
         admin,
         {},
         envelope(3, "2"),
         [&] { EXPECT_EQ(c->roomInfo()->giftNotic, 2); }},
        {"4 with gift lines off",
         {},
         plain,
         {},
         envelope(4, Json{{"giftGif", "https://cdn.example/flower.svga"},
                          {"fromUserId", kPlain.toStdString()},
                          {"toUserName", "A,B"}}),
         [&] {
             // The previous row set giftNotic to 2. The same kind of gift now adds no line and no
             // effect, yet flights goes from 1 to 2.
             chatGrew(0);
             EXPECT_EQ(flights, 2) << "the flight still runs";
             EXPECT_EQ(c->giftQueue().size(), 1u) << "no effect plays";
         }},
        {"4 claiming another sender",
         {},
         plain,
         {},
         envelope(4, Json{{"fromUserId", ann.uid.toStdString()}, {"toUserName", "A"}}),
         [&] { EXPECT_EQ(flights, 2); }},
        {"9 without vehicle",
         {},
         plain,
         {},
         envelope(9,
                  Json{{"name", "Plain"}, {"content", ""}, {"userId", kPlain.toStdString()}, {"msgType", 9}}),
         [&] {
             // An entrance with empty content still gets its chat line, but there is no animation
             // to queue, so the effect count stays at 1.
             chatGrew(1);
             EXPECT_EQ(c->chatList().back().msgType, 9);
             EXPECT_EQ(c->giftQueue().size(), 1u);
         }},
        {"0 from its writer",
         {},
         plain,
         {},
         envelope(0, line(kPlain, "你好")),
         [&] {
             chatGrew(1);
             EXPECT_EQ(c->chatList().back().content, QStringLiteral("你好"));
         }},
        {"0 whose writer is not its sender",
         {},
         plain,
         {},
         envelope(0, line(ann.uid, "冒名")),
         [&] { chatGrew(0); }},
        {"a server notice topic",
         {},
         server,
         QStringLiteral("server_message"),
         envelope(0, line(kPlain, "x")),
         [&] {
             // The payload is a well-formed chat line, so it is not bad content that keeps it out
             // of the chat. The change counter shows that listeners are not woken either.
             chatGrew(0);
             EXPECT_EQ(changes, changesBefore) << "nothing notifies";
         }},
        {"bad UTF-8",
         {},
         plain,
         {},
         QByteArray("{\"msgType\":13,\"content\":\"\xC3\x28\"}"),
         [&] {
             // The byte C3 opens a two-byte sequence and 28 cannot continue it. The type is 13,
             // which reloads the room when the text is valid, as the next row shows, so zero
             // reloads means the packet was dropped before its type was acted on.
             reloaded(0);
             EXPECT_EQ(changes, changesBefore);
         }},
        {"13 after it", {}, plain, {}, envelope(13, ""), [&] { reloaded(1); }},
        {"not JSON", {}, plain, {}, QByteArray("msgType 13"), [&] { reloaded(0); }},
        {"12 unmuting my seat applies the wish",
         {},
         plain,
         {},
         envelope(12, seat("1", me.uid, {{"isMute", false}})),
         [&] {
             // The seat message makes the controller read the room again. The user's wish is still
             // on, so the microphone is switched on once the seat is no longer muted.
             reloaded(1);
             EXPECT_EQ(newToggles(toggles), QStringList{on});
         }},
        {"8 naming me on a muted seat",
         [&] { annMutes(QStringLiteral("1")); },
         plain,
         {},
         envelope(8, seat("1", me.uid, {{"isSomeoneOnMic", true}})),
         [&] {
             // The packet says nothing about muting. The mute was made on the service by the step
             // before it, so the controller can learn of it only from the reloaded room, and then
             // switches the microphone off.
             reloaded(1);
             EXPECT_EQ(newToggles(toggles), QStringList{off});
         }},
        {"11 locking my seat",
         [&] {
             // The lock is made on the service as the owner before the message announces it,
             // because the controller reads the room again and must find the seat locked there.
             as(ann);
             ASSERT_TRUE(run(api().setLiveUserSeatLock(roomNo, kCode, 1, QStringLiteral("1"))).isSuccess());
             as(me);
         },
         plain,
         {},
         envelope(11, seat("1", me.uid, {{"isLock", true}})),
         [&] {
             reloaded(1);
             EXPECT_EQ(newToggles(toggles), QStringList{off});
         }},
        {"8 naming another user",
         {},
         plain,
         {},
         envelope(8, seat("2", cat.uid, {{"isSomeoneOnMic", true}})),
         [&] {
             // Any seat message refreshes the room, but only one that names this user may touch
             // this user's microphone.
             reloaded(1);
             noToggle();
         }},
        {"14 from the admin",
         {},
         admin,
         {},
         envelope(14, "明天九点开会"),
         [&] {
             // The notice arrives as type 14 and is stored as a chat line of type 10. That line
             // carries the receiving user's id, not the admin's, and the room is read again as
             // well.
             chatGrew(1);
             EXPECT_EQ(c->chatList().back().msgType, 10);
             EXPECT_EQ(c->chatList().back().content, QStringLiteral("明天九点开会"));
             EXPECT_EQ(c->chatList().back().userId, me.uid);
             reloaded(1);
         }},
        {"15 naming me from a plain participant",
         {},
         plain,
         {},
         envelope(15, seat("3", me.uid)),
         [&] { EXPECT_TRUE(invitations.isEmpty()); }},
        {"15 naming me from the admin",
         {},
         admin,
         {},
         envelope(15, seat("3", me.uid)),
         [&] { EXPECT_EQ(invitations, QStringList{QStringLiteral("邀请人@3")}); }},
        {"99 unknown", {}, owner, {}, envelope(99, "x"), [&] { chatGrew(0); }},
    };
    // The order inside the loop matters. The before step may sign in as someone else, so the
    // member is signed in again after it, and the counts are taken after it too, so that its own
    // requests and changes are not put down to the message.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        if (row.before)
            row.before();
        as(me);
        lines = qsizetype(c->chatList().size());
        toggles = room()->toggles().size();
        reloads = requests(kInfoPath);
        changesBefore = changes;
        receive(row.sender, row.payload, row.topic);
        // The checks use the controller through c, so the test stops here if a message has ended
        // the room or replaced the controller.
        ASSERT_EQ(LiveController::instance(), c.data());
        row.check();
    }
    // The plain participant sends four messages that need a role (18, 5, 2 and 15) and is refused
    // each time, yet only the first of them may cost a request for the admin list.
    EXPECT_EQ(requests(kAdminPath), 3)
        << "on entry, after the admin change naming me, once for the plain participant";

    // The owner's kick ends it. The media server takes the user out as well, before the service has answered
    // the leave the notice asked for: still one leave and one notice.
    dev().holdPath(kLeavePath);
    // With the leave request held, the kick has begun but not finished when the connection drops.
    // That overlap is where a second leave or a second toast could arise.
    room()->sendData(owner, envelope(5, meId), {}, false);
    ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() == 1; })) << "no leave asked";
    room()->dropConnection(MediaRoom::DisconnectReason::participantRemoved);
    test_wait::drain();
    // Holding is lifted before the waiting request is released, so a second leave, if one were
    // sent, would go through and be counted below.
    dev().unholdPath(kLeavePath);
    dev().releaseHeld(kLeavePath);
    ASSERT_TRUE(tornDown());
    // The toasts are not cleared anywhere in this test, so the comparison also shows that none of
    // the rows above raised one.
    EXPECT_EQ(toasts, QStringList{S::current()->meeting_kicked_tip()});
    EXPECT_EQ(answered(kLeavePath), 1);
}

// The owner holds no seat: a seat message naming the owner leaves the owner's microphone alone.
TEST_F(MeetingMessagesTest, SeatMessagesNamingTheOwnerLeaveTheOwnersMicrophone)
{
    annOpens();
    const QPointer<LiveController> c = enter(ann, true);
    ASSERT_TRUE(c);
    oneSecond();
    room()->join(kPlain, QStringLiteral("Plain_1"));
    const qsizetype before = room()->toggles().size();
    // The message claims that nobody is on the seat it links to the owner, which is the form most
    // likely to switch a microphone off.
    receive(kPlain, envelope(8, seat("1", ann.uid, {{"isSomeoneOnMic", false}})));
    EXPECT_EQ(newToggles(before), QStringList{});
    // The track is checked as well as the switches, since an empty list of switches alone would
    // not show that the microphone was on to begin with.
    EXPECT_TRUE(room()->localTrack(MediaRoom::TrackSource::microphone).published);
    EXPECT_FALSE(room()->localTrack(MediaRoom::TrackSource::microphone).muted);
}

// An admin made while the room runs is asked for once, and then acts.
TEST_F(MeetingMessagesTest, AnAdminMadeMeanwhileIsFoundByAskingOnce)
{
    const QPointer<LiveController> c = enterAsSeatedMember();
    ASSERT_TRUE(c);
    as(ann);
    // Done after entry, so the list the controller read on entering does not hold this
    // participant. The first message that needs the role has to make it ask again.
    ASSERT_TRUE(run(api().addOrRemoveLiveAdmin(roomNo, kPlain)).isSuccess());
    as(me);
    receive(kPlain, envelope(17, me.uid.toStdString()));
    // The ban can take effect only once the admin list has come back, hence the wait. The 18 that
    // follows is checked directly, because the sender is known by then.
    ASSERT_TRUE(test_wait::until([&] { return c->isBanned(); }));
    receive(kPlain, envelope(18, me.uid.toStdString()));
    EXPECT_FALSE(c->isBanned());
    // One request on entry and one for the first message. A third would mean that the answer had
    // not been remembered.
    EXPECT_EQ(answered(kAdminPath), 2);
}

// Goes through sending in four stages: without a room, the entrance message, a plain notice
// compared byte for byte, and a publish that fails.
TEST_F(MeetingMessagesTest, SendingPublishesTheEnvelopeLossyToEveryone)
{
    as(me);
    LiveController &idle = LiveController::obtain();
    run(idle.sendNoticeMessage(QString(), 13)); // no room yet: nothing, and no error
    EXPECT_TRUE(hub->rooms().isEmpty());
    run(idle.disconnect());

    annOpens();
    joins(me);
    as(me);
    AuthedInfo record = UserInfoVm::instance().currentUser();
    // The vehicle and the bubble are put into the signed-in user's record before entering, because
    // the entrance is built from that record. Set afterwards, they would come too late for the
    // line and the effect checked below.
    record.vehicleGif = QStringLiteral("https://cdn.example/car.svga");
    record.bubble = 3;
    UserInfoVm::instance().updateUserInfo(record);
    const QPointer<LiveController> c = enter(me, false, nullptr, kCode, false);
    ASSERT_TRUE(c);

    // The entrance: its effect queued, its line, its message.
    ASSERT_EQ(c->giftQueue().size(), 1u);
    EXPECT_EQ(c->giftQueue().front().giftGif, QStringLiteral("https://cdn.example/car.svga"));
    ASSERT_FALSE(c->chatList().empty());
    const voice_live::LiveChatEntity &entrance = c->chatList().back();
    EXPECT_EQ(entrance.msgType, 9);
    EXPECT_EQ(entrance.content, QStringLiteral("https://cdn.example/car.svga"));
    EXPECT_EQ(entrance.bubble, 3);
    // At this point the entrance is the only message sent, so front() below is certain to be that
    // one.
    ASSERT_EQ(room()->sentData().size(), 1);
    const std::optional<Json> sent = json_util::parse(room()->sentData().front().payload);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->value("msgType", 0), 9);
    // The content is parsed back and compared as JSON with the line kept locally, so what others
    // receive is the same record as the one in this user's own chat.
    EXPECT_EQ(json_util::parse(QString::fromStdString(sent->value("content", std::string()))),
              std::optional<Json>(entrance.toJson()));

    run(c->sendNoticeMessage(QString(), 13));
    ASSERT_EQ(room()->sentData().size(), 2);
    const FakeMediaRoom::SentData &notice = room()->sentData().back();
    // Compared as raw bytes, which fixes the order of the fields, the empty content and the id
    // sent as a string, not a number.
    EXPECT_EQ(notice.payload, QByteArray(R"({"msgType":13,"content":"","userId":"34","nickName":"Dan"})"));
    // Not reliable means lossy delivery, and the empty list of destinations means that the packet
    // goes to everyone in the room.
    EXPECT_FALSE(notice.options.reliable);
    EXPECT_TRUE(notice.options.topic.isEmpty());
    EXPECT_TRUE(notice.options.destinationIdentities.isEmpty());

    room()->failNextPublishData(QString::fromLatin1(media_room_errors::kPublish));
    toasts.clear();
    // The refused publish must neither throw out of the call nor raise a toast. The entrance is
    // still the last chat line, so the failure takes nothing back.
    run(c->sendNoticeMessage(QStringLiteral("x"), 13));
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_EQ(c->chatList().back().msgType, 9) << "what was done locally stays";
}

} // namespace

} // namespace meeting_room_test
