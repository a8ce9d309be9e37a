// The live rooms of the stand-in service, used through the app's client by users with real accounts.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include "app/views/live/api_live.h"
#include "app/views/live/entity/audience_list_entity.h"
#include "app/views/live/entity/gift_list_entity.h"
#include "app/views/live/entity/live_home_list_entity.h"
#include "app/views/live/entity/live_set_entity.h"
#include "devservice/account_endpoints.h"
#include "devservice/live_endpoints.h"
#include "tests/devservice/account_test_support.h"
#include "tests/support/account_users.h"
#include "tests/support/http_test_support.h"

namespace live_room_service_test {

namespace {

using namespace live;

// Code and number address a room together: ListJoinFollowAndLike asks for RC1 with the number 999
// and is told the room does not exist.
const QString kCode = QStringLiteral("RC1");
const QString kNo = QStringLiteral("101");

// Fixture for the live room tests: four accounts, and a service clock that stands still until a
// test moves it. A test first adds its room, picks the caller with as(), sends requests through
// ApiLive and checks the outcome either through the client (info, settings) or straight from the
// service's record (members).
class LiveRoomService : public HttpTestBase {
protected:
    void SetUp() override
    {
        HttpTestBase::SetUp();
        m_now = QDateTime(QDate(2026, 12, 16), QTime(20, 0)).toMSecsSinceEpoch();
        // The lambda reads m_now at each call, so adding to m_now moves the service's time without
        // any waiting. It captures this, so the clock must not be called once the fixture is gone.
        rooms().setRoomClock([this] { return m_now; });
        streamer = user("s1", "13800000011", "陈主播");
        ann = user("a1", "13800000012", "Ann");
        bob = user("b1", "13800000013", "Bob");
        // Just another account at this point; the admin role comes from the "admins" array in
        // addRoomOverHttp.
        mod = user("m1", "13800000014", "Mod");
    }

    using User = account_users::User;
    User user(const char *uid, const char *phone, const char *nickname)
    {
        return account_users::add(dev(), uid, phone, nickname);
    }
    // Later client calls go out as this user until the next as(), so the order of as() and run()
    // decides whose view is tested.
    void as(const User &u) { account_users::signInAs(u); }

    LiveEndpoints &rooms() { return LiveEndpoints::of(dev()); }

    // The streamer's room kCode with Mod as admin, added over the control route as a trial script would.
    void addRoomOverHttp()
    {
        // The request goes out through its own network manager and not through ApiLive, which lets
        // tests add the room before anyone has signed in. A failed ASSERT here leaves only this
        // helper; the calling test carries on.
        QNetworkAccessManager network;
        const account_test::Answer answer = account_test::finish(
            account_test::postJson(network, dev(), QStringLiteral("devservice/live/rooms"),
                                   Json{{"liveRoomCode", kCode},
                                        {"liveRoomNo", kNo},
                                        {"streamer", streamer.uid},
                                        {"title", "晚间音乐会"},
                                        {"description", "一起听歌"},
                                        {"cover", ""},
                                        {"securityCamera", 1},
                                        {"bulletScreen", 1},
                                        {"admins", Json::array({mod.uid})}}));
        ASSERT_TRUE(answer.json.has_value());
        ASSERT_EQ(json_util::integer(*answer.json, "status"), 10000) << answer.json->dump();
    }

    // Turns a reply into the entity T. A failed read is recorded as a test failure with status,
    // message and detail, yet the function still returns, because gtest's ASSERT macros cannot be
    // used where a value is returned. Callers therefore check the optional before they dereference
    // it.
    template <class T> std::optional<T> read(const BaseResponse &reply)
    {
        const ApiResult<T> result = reply.read<T>();
        EXPECT_TRUE(result) << reply.status.value_or(-1) << " " << reply.getMsg().toStdString() << " "
                            << result.detail.toStdString();
        return result.value;
    }

    // The room as the signed-in user sees it: isFollower in the result depends on the caller.
    std::optional<LiveHomeListDetailEntity> info()
    {
        return read<LiveHomeListDetailEntity>(run(ApiLive::getLiveRoomInfo(kCode, kNo)));
    }
    std::optional<LiveSetEntity> settings()
    {
        // Number first, then code, the reverse of the other room calls. Both are QString, so the
        // compiler would not notice a swap.
        return read<LiveSetEntity>(run(ApiLive::getLiveRoomSetting(kNo, kCode)));
    }
    // User ids in the order they entered, taken from the service's own record, so it works whoever
    // is signed in. Without a room state or a member list the result is empty.
    QStringList members()
    {
        QStringList out;
        for (const Json &m :
             rooms().roomState(kCode).value_or(Json::object()).value("members", Json::array()))
            out << QString::fromStdString(m.get<std::string>());
        return out;
    }
    // Room codes in page order. A failed read and an empty page both give an empty list; read() is
    // what tells them apart, by recording the failure.
    QStringList codes(const std::optional<LiveHomeListEntity> &page)
    {
        QStringList out;
        if (page && page->lists) {
            for (const auto &room : *page->lists)
                out << room.liveRoomCode.value_or(QString());
        }
        return out;
    }

    void expectRefused(const BaseResponse &reply, const char *message)
    {
        EXPECT_EQ(reply.status, 10001);
        EXPECT_EQ(reply.getMsg(), QString::fromUtf8(message));
    }

    // Milliseconds since the epoch, the service's current time.
    qint64 m_now = 0;
    User streamer;
    User ann;
    User bob;
    User mod;
};

} // namespace

// A viewer finds the room, enters it, follows the streamer and likes it; the room record counts all of it.
TEST_F(LiveRoomService, ListJoinFollowAndLike)
{
    addRoomOverHttp();
    QString error;
    // Added in process, without description, cover, switches or admins, which a room may therefore
    // lack.
    ASSERT_TRUE(rooms().addRoom(
        Json{{"liveRoomCode", "RC2"}, {"liveRoomNo", "102"}, {"streamer", bob.uid}, {"title", "早安"}},
        &error))
        << error.toStdString();
    // RC1 is taken already, so the call is refused and the list below still shows it once. The
    // error pointer may be left out.
    EXPECT_FALSE(rooms().addRoom(Json{{"liveRoomCode", kCode}, {"liveRoomNo", "9"}, {"streamer", "x"}}));

    as(ann);
    EXPECT_EQ(codes(read<LiveHomeListEntity>(run(ApiLive::getHomeLiveList(1)))), (QStringList{kCode, "RC2"}));
    // The keyword matches inside the title 晚间音乐会. The next search finds Bob with a lower-case
    // "bob", so case does not matter there.
    EXPECT_EQ(codes(read<LiveHomeListEntity>(run(ApiLive::getHomeLiveList(1, QStringLiteral("音乐"))))),
              QStringList{kCode});
    // The streamer's nickname is searched too (Bob's room has his account's).
    EXPECT_EQ(codes(read<LiveHomeListEntity>(run(ApiLive::getHomeLiveList(1, QStringLiteral("bob"))))),
              QStringList{"RC2"});
    // A page past the end is a successful, empty answer: read() would record a failure if it were
    // an error.
    EXPECT_TRUE(codes(read<LiveHomeListEntity>(run(ApiLive::getHomeLiveList(2)))).isEmpty());

    ASSERT_TRUE(run(ApiLive::enterLiveRoom(kCode, kNo)).isSuccess());
    auto room = info();
    ASSERT_TRUE(room);
    // liveUserCount is who is in the room now, liveUserTotalCount who has entered so far. After
    // Bob enters and leaves below they stand at 1 and 2.
    EXPECT_EQ(room->liveUserCount, 1);
    EXPECT_EQ(room->liveUserTotalCount, 1);
    EXPECT_EQ(room->liveUserId, streamer.uid);
    EXPECT_EQ(room->nickname, streamer.nickname);
    // 2 means the caller does not follow the streamer, 1 that they do.
    EXPECT_EQ(room->isFollower, 2);
    EXPECT_FALSE(room->hasShop());

    // Following is a toggle of the caller's follow.
    for (const std::int64_t expected : {1, 2}) {
        // Starting from 2, the first call gives 1 and the second goes back to 2.
        ASSERT_TRUE(run(ApiLive::liveRoomAttention(kCode, kNo, streamer.uid)).isSuccess());
        EXPECT_EQ(info()->isFollower, expected);
    }

    // Each report adds its count: 3 + 2 = 5. The refused report of 0 leaves the sum alone.
    ASSERT_TRUE(run(ApiLive::liveRoomFavorite(kCode, kNo, 3)).isSuccess());
    ASSERT_TRUE(run(ApiLive::liveRoomFavorite(kCode, kNo, 2)).isSuccess());
    // A refused like report says nothing.
    expectRefused(run(ApiLive::liveRoomFavorite(kCode, kNo, 0)), "参数错误");
    // Has to come before the refused follow below, which does show a toast.
    EXPECT_TRUE(toastText().isEmpty());
    EXPECT_EQ(info()->likeCount, 5);
    // Only the room's streamer is followed here.
    expectRefused(run(ApiLive::liveRoomAttention(kCode, kNo, bob.uid)), "参数错误");
    EXPECT_EQ(toastText(), QStringLiteral("参数错误"));

    as(bob);
    ASSERT_TRUE(run(ApiLive::enterLiveRoom(kCode, kNo)).isSuccess());
    EXPECT_EQ(info()->liveUserCount, 2);
    ASSERT_TRUE(run(ApiLive::leaveLiveRoom(kCode, kNo)).isSuccess());
    // The entity is a snapshot, so it is fetched again after Bob has left.
    room = info();
    EXPECT_EQ(room->liveUserCount, 1);
    EXPECT_EQ(room->liveUserTotalCount, 2);
    expectRefused(run(ApiLive::enterLiveRoom(kCode, QStringLiteral("999"))), "直播间不存在");
}

// Kicks, chat bans and the end of a live are for the streamer and the room's admins; the settings show
// the admins and the caller's own ban.
TEST_F(LiveRoomService, ModerationAndSettings)
{
    addRoomOverHttp();
    // Ann enters before Bob, the order members() is compared with. Mod never enters, yet may kick
    // and ban below: the right comes from the room's admin list, not from being present.
    for (const User *u : {&ann, &bob}) {
        as(*u);
        ASSERT_TRUE(run(ApiLive::enterLiveRoom(kCode, kNo)).isSuccess());
    }
    as(ann);
    expectRefused(run(ApiLive::kickUser(kCode, kNo, bob.uid)), "您没有权限");
    expectRefused(run(ApiLive::banUser(kCode, 1, bob.uid)), "您没有权限");
    // Ann's refused kick left Bob in the room.
    EXPECT_EQ(members(), (QStringList{ann.uid, bob.uid}));
    auto mine = settings();
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->isStreamer, 0);
    ASSERT_EQ(mine->roomAdmin.size(), 1u);
    EXPECT_EQ(mine->roomAdmin[0].userId, mod.uid);
    EXPECT_EQ(mine->roomAdmin[0].nickName, mod.nickname);
    EXPECT_EQ(mine->banSpeech, QStringLiteral("0"));

    as(mod);
    // An admin's right stops at the streamer, who cannot be kicked.
    expectRefused(run(ApiLive::kickUser(kCode, kNo, streamer.uid)), "您没有权限");
    ASSERT_TRUE(run(ApiLive::kickUser(kCode, kNo, bob.uid)).isSuccess());
    EXPECT_EQ(members(), QStringList{ann.uid});
    // Bob is already out of the room; the ban is kept all the same and shows in his settings.
    ASSERT_TRUE(run(ApiLive::banUser(kCode, 1, bob.uid)).isSuccess());

    as(bob);
    EXPECT_TRUE(settings()->muted());
    // 11 * 60 * 1000 = 660000 ms, eleven minutes, by which time a ban of kind 1 has run out.
    m_now += 11 * 60 * 1000;
    EXPECT_FALSE(settings()->muted());

    as(streamer);
    EXPECT_EQ(settings()->isStreamer, 1);
    ASSERT_TRUE(run(ApiLive::banUser(kCode, 4, ann.uid)).isSuccess());
    // Compares the whole map, so Bob's expired ban must be gone from it and only Ann's, of kind 4,
    // left.
    EXPECT_EQ(rooms().roomState(kCode)->value("bans", Json()), (Json{{"a1", 4}}));
    // Kind 0 lifts a ban.
    ASSERT_TRUE(run(ApiLive::banUser(kCode, 0, ann.uid)).isSuccess());
    as(ann);
    EXPECT_FALSE(settings()->muted());
    expectRefused(run(ApiLive::stopLive(kCode, kNo, 60)), "您没有权限");

    as(streamer);
    const auto summary = read<LiveHomeListDetailEntity>(run(ApiLive::stopLive(kCode, kNo, 3600)));
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->liveStatus, 2);
    // Ann and Bob; the kick did not lower the total.
    EXPECT_EQ(summary->liveUserTotalCount, 2);
    EXPECT_EQ(rooms().roomState(kCode)->value("liveDuration", 0), 3600);
    EXPECT_TRUE(codes(read<LiveHomeListEntity>(run(ApiLive::getHomeLiveList(1)))).isEmpty());
    as(bob);
    expectRefused(run(ApiLive::enterLiveRoom(kCode, kNo)), "直播已结束");
}

// The audience by the gift value each gave, the catalogue with pictures and animations the service serves,
// the balance, and a caller whose token is not theirs.
TEST_F(LiveRoomService, AudienceGiftsBalanceAndCallers)
{
    addRoomOverHttp();
    for (const User *u : {&ann, &bob, &mod}) {
        as(*u);
        ASSERT_TRUE(run(ApiLive::enterLiveRoom(kCode, kNo)).isSuccess());
    }
    // Set directly on the service, as no gift is sent in this test.
    rooms().setGiftIncome(kCode, bob.uid, 12.5);
    const auto audience = read<AudienceListEntity>(run(ApiLive::liveRoomUserList(kCode, kNo, 1)));
    ASSERT_TRUE(audience && audience->lists);
    QStringList order;
    for (const auto &member : *audience->lists)
        order << member.userId;
    // Bob leads with 12.5. Ann and Mod gave nothing and follow in the order they entered.
    EXPECT_EQ(order, (QStringList{bob.uid, ann.uid, mod.uid}));
    EXPECT_EQ(audience->lists->front().liveGiftIncome, QStringLiteral("12.5"));
    EXPECT_EQ(audience->lists->back().isAdmin, 1);
    EXPECT_EQ(audience->pageSize, ApiLive::kAudiencePageSize);

    const auto gifts = read<GiftListEntity>(run(ApiLive::getLiveGiftList()));
    // An empty catalogue has to fail here, or the loop below would pass without checking a gift.
    ASSERT_TRUE(gifts && gifts->lists && !gifts->lists->empty());
    QNetworkAccessManager network;
    for (const auto &gift : *gifts->lists) {
        SCOPED_TRACE(gift.giftName.value_or(QString()).toStdString());
        EXPECT_TRUE(gift.giftPrice.has_value());
        // A missing address becomes an empty string, so it fails the checks below instead of being
        // skipped.
        for (const QString &url : {gift.giftGif.value_or(QString()), gift.giftUrl.value_or(QString())}) {
            std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(QUrl(url))));
            ASSERT_TRUE(test_wait::until([&] { return reply->isFinished(); }, 5000));
            EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200)
                << url.toStdString();
            const QByteArray body = reply->readAll();
            EXPECT_FALSE(body.isEmpty());
            if (url.endsWith(QLatin1String(".png")))
                EXPECT_FALSE(QImage::fromData(body).isNull());
        }
    }

    // The room's state over the control route, as a trial script reads it.
    for (const auto &[code, status] : {std::pair{kCode, 10000}, std::pair{QStringLiteral("none"), 10001}}) {
        // Declared after network, so each reply is deleted before its manager. release() gives the
        // pointer up to finish(), which is handed a raw reply in addRoomOverHttp too.
        std::unique_ptr<QNetworkReply> reply(network.get(
            QNetworkRequest(QUrl(dev().baseUrl() + QStringLiteral("/devservice/live/rooms/") + code))));
        const account_test::Answer state = account_test::finish(reply.release());
        ASSERT_TRUE(state.json.has_value());
        EXPECT_EQ(json_util::integer(*state.json, "status"), status);
        // Entry order again, untouched by the gift ranking. The unknown room is checked by its
        // status alone.
        if (status == 10000)
            EXPECT_EQ(state.json->at("data").value("members", Json()), (Json{ann.uid, bob.uid, mod.uid}));
    }

    const BaseResponse balance = run(ApiLive::getBalance());
    ASSERT_TRUE(balance.isSuccess());
    EXPECT_NE(balance.data, Json("100.0")); // enciphered on the wire
    // data holds the field as received, getData() the plain text.
    EXPECT_EQ(balance.getData(), QStringLiteral("100.0"));

    // Ann's id with Bob's token proves nobody.
    as(User{ann.uid, ann.nickname, bob.token});
    // Ann is in the room and Bob's token belongs to a real account, so it is the mismatch of id
    // and token that is refused, for reading as well as for entering.
    expectRefused(run(ApiLive::getLiveRoomInfo(kCode, kNo)), "请先登录");
    expectRefused(run(ApiLive::enterLiveRoom(kCode, kNo)), "请先登录");
}

// The program's demo seed: the demo user 20002 is on air, under the name of the demo account.
TEST_F(LiveRoomService, DemoRoomIsOnAir)
{
    AccountEndpoints::of(dev()).seedDemo();
    rooms().seedDemo();
    as(ann);
    const auto page = read<LiveHomeListEntity>(run(ApiLive::getHomeLiveList(1)));
    ASSERT_TRUE(page && page->lists);
    // The demo room is the only one, as this test adds none itself. The ASSERT also guards front()
    // below against an empty list.
    ASSERT_EQ(codes(page), QStringList{QLatin1String(LiveEndpoints::kDemoRoomCode)});
    const LiveHomeListDetailEntity &room = page->lists->front();
    EXPECT_EQ(room.liveUserId, QStringLiteral("20002"));
    EXPECT_EQ(room.nickname, QStringLiteral("陈思远"));
    EXPECT_EQ(room.liveStatus, 1);
    // Enters with the code and number from the list entry, as a viewer who picked the room there
    // would.
    EXPECT_TRUE(run(ApiLive::enterLiveRoom(room.liveRoomCode.value_or(QString()),
                                           room.liveRoomNo.value_or(QString())))
                    .isSuccess());
}

} // namespace live_room_service_test
