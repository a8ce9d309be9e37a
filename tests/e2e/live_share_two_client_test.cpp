// A live room shared from its share sheet to a friend in a second client: the friend gets one live card
// holding the room's record, and the card enters the room there with the room's own shop.
#include <gtest/gtest.h>

#include <algorithm>

#include "devservice/contact_endpoints.h"
#include "devservice/live_endpoints.h"
#include "tests/e2e/media_two_client_fixture.h"
#include "tests/support/e2e_client.h"

namespace live_share_two_client_test {

using namespace two_client;

// Follows one live card from the sharer to the friend and back into the room. The devservice is
// seeded with a friendship and a room, A enters the room and shares it, and B's copy of the
// message then supplies everything B does next: its fingerprint is tapped and its text opens the
// room. The audience, gift and shop checks at the end need B to be in that room, so they come
// after the entry. Each wait in between holds back a step whose input arrives asynchronously.
const QString kCode = QStringLiteral("LIVE77");
const QString kNo = QStringLiteral("7777");

// Adds nothing to the base fixture; it gives these tests a suite name of their own.
class LiveShareTwoClientTest : public MediaTwoClientTest {};

TEST_F(LiveShareTwoClientTest, ARoomSharedToAFriendArrivesAsOneCardThatEntersWithItsShop)
{
    // The friendship is entered once for each direction and before the clients start.
    ContactEndpoints &contacts = ContactEndpoints::of(dev());
    contacts.addUser(Json{{"user_uid", "sa"}, {"nickname", "Ann"}});
    contacts.addUser(Json{{"user_uid", "sb"}, {"nickname", "小明同学你好"}});
    contacts.addFriend(QStringLiteral("sa"), QStringLiteral("sb"));
    contacts.addFriend(QStringLiteral("sb"), QStringLiteral("sa"));
    E2eClient &a = client(QStringLiteral("sa"), QStringLiteral("Ann"), {}, Json{{"phone", "13800007701"}});
    E2eClient &b =
        client(QStringLiteral("sb"), QStringLiteral("小明同学你好"), {}, Json{{"phone", "13800007702"}});
    const Json media = a.command(Json{{"cmd", "callMedia"}, {"toneHz", 440}}).value_or(Json::object());
    // A machine where the media client does not load skips the test with the reason instead of
    // failing it. Only A's answer decides this; B's is not read.
    if (!media.value("available", false))
        GTEST_SKIP() << "the media client does not load here: "
                     << media.value("reason", std::string("no answer"));
    b.command(Json{{"cmd", "callMedia"}, {"toneHz", 550}});
    // The streamer gets an account, but no scripted participant is added for it, so the checks
    // below do not wait for a picture.
    AccountEndpoints::of(dev()).addUser(QStringLiteral("sst"), QStringLiteral("13899997700"),
                                        QStringLiteral("pw"), QStringLiteral("主播"));
    QString error;
    ASSERT_TRUE(LiveEndpoints::of(dev()).addRoom(Json{{"liveRoomCode", kCode},
                                                      {"liveRoomNo", kNo},
                                                      {"streamer", "sst"},
                                                      {"title", "周末直播"},
                                                      {"merId", 5}},
                                                 &error))
        << error.toStdString();
    // The share sheet is compared with an exact friend list further down, so A must hold B as a
    // friend, and be connected, before the sheet is opened.
    expectState(
        a, QString(),
        [](const Json &s) {
            const Json friends = s.value("friends", Json::array());
            return s.value("imConnected", false) &&
                   std::find(friends.begin(), friends.end(), Json("sb")) != friends.end();
        },
        "A is connected and its friends hold B");

    const std::optional<Json> entered =
        a.command(Json{{"cmd", "liveRoomEnter"}, {"liveRoomCode", kCode}, {"liveRoomNo", kNo}, {"merId", 5}});
    ASSERT_TRUE(entered && entered->value("opened", false)) << (entered ? entered->dump() : std::string());
    // An opened room page is not enough: the people count must be above 0, which shows that the
    // room's record has come in. The shared card is expected to carry that record, so sharing
    // earlier could send less.
    bool recordHeld = false;
    a.stateWhen(
        [](const Json &s) {
            const Json live = s.value("live", Json());
            return live.is_object() && live.value("people", 0) > 0;
        },
        QString(), 20000, &recordHeld);
    ASSERT_TRUE(recordHeld) << "A's visit holds the room's record";
    const std::optional<Json> sheet = a.command(Json{{"cmd", "liveShareSheet"}});
    ASSERT_TRUE(sheet);
    // B's six-character nickname 小明同学你好 is shown as its first four characters and three dots. The
    // whole list is compared, so an extra friend would fail here too.
    EXPECT_EQ(sheet->value("friends", Json::array()),
              Json::array({Json{{"uid", "sb"}, {"name", "小明同学..."}}}));
    const std::optional<Json> shared = a.command(Json{{"cmd", "liveShareTap"}, {"uid", "sb"}});
    ASSERT_TRUE(shared);
    EXPECT_TRUE(shared->value("sent", false));
    // A successful share also closes the sheet.
    EXPECT_TRUE(shared->value("closed", false));

    // Message type 17 is the live card; the wait ends at the first one in B's chat with A.
    const Json bState = expectState(
        b, QStringLiteral("sa"),
        [](const Json &s) {
            for (const Json &m : s.value("messages", Json::array()))
                if (m.value("msgType", Json()) == Json(17))
                    return true;
            return false;
        },
        "B receives the live card");
    // The wait only proves that there is a card, so the same state is counted again to catch a
    // duplicate.
    std::vector<Json> cards;
    for (const Json &m : bState.value("messages", Json::array()))
        if (m.value("msgType", Json()) == Json(17))
            cards.push_back(m);
    ASSERT_EQ(cards.size(), 1u) << bState.value("messages", Json::array()).dump();
    // The message's text is itself a JSON document; parsing it separately gives the room's fields.
    const std::optional<Json> body = json_util::parse(q(cards[0].value("text", Json())).toUtf8());
    ASSERT_TRUE(body && body->is_object()) << cards[0].dump();
    EXPECT_EQ(body->value("liveRoomCode", Json()), Json(kCode.toStdString()));
    EXPECT_EQ(body->value("liveRoomNo", Json()), Json(kNo.toStdString()));
    // The room was seeded without this field, so its presence shows that the card holds more than
    // the values given above.
    EXPECT_TRUE(body->contains("liveUserCount")) << body->dump();

    // The fingerprint picks the card among the messages of the chat with A, and the area says
    // which part of the row is tapped.
    const std::optional<Json> tapped = b.command(Json{{"cmd", "tapRow"},
                                                      {"chat", "sa"},
                                                      {"chatType", 0},
                                                      {"fp", cards[0].value("fingerPrintOfProtocal", Json())},
                                                      {"area", "live"}});
    ASSERT_TRUE(tapped);
    // With the code and number above, the one expected call reads live(LIVE77,7777,shop); the last
    // part comes from the room's merId.
    EXPECT_EQ(tapped->value("calls", Json::array()),
              Json::array({("live(" + kCode + "," + kNo + ",shop)").toStdString()}));
    // B enters through the card it received: its body is the room's record, shop included.
    const std::optional<Json> onB =
        b.command(Json{{"cmd", "liveRoomEnter"}, {"card", cards[0].value("text", std::string())}});
    ASSERT_TRUE(onB && onB->value("opened", false)) << (onB ? onB->dump() : std::string());
    EXPECT_TRUE(onB->value("hasShop", false)) << "the card of a room with a shop opens it with the shop";

    // B's audience sheet lists both viewers; B's gift panel stops at the payment gate and stays.
    const std::optional<Json> audience = b.command(Json{{"cmd", "liveAudienceSheet"}});
    ASSERT_TRUE(audience);
    std::vector<std::string> viewers;
    for (const Json &row : audience->value("rows", Json::array()))
        viewers.push_back(row.value("userId", std::string()));
    // Sorting makes the comparison independent of the order in which the sheet lists the viewers.
    // The streamer's id sst is not expected among them.
    std::sort(viewers.begin(), viewers.end());
    EXPECT_EQ(viewers, (std::vector<std::string>{"sa", "sb"})) << audience->dump();
    // The default is true, so an answer without the field fails instead of passing as a complete
    // list.
    EXPECT_FALSE(audience->value("more", true));
    const std::optional<Json> panel = b.command(Json{{"cmd", "liveGiftPanel"}});
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->value("balance", std::string()), "100.0");
    // Index 0 means that the first gift is already selected, so send can be tried without choosing
    // one; -1 stands for a missing field.
    EXPECT_EQ(panel->value("selected", -1), 0);
    EXPECT_EQ(panel->value("gifts", Json::array()).size(), 6u);
    const std::optional<Json> send = b.command(Json{{"cmd", "liveGiftPanelAct"}, {"action", "send"}});
    ASSERT_TRUE(send);
    EXPECT_TRUE(send->value("open", false)) << "the panel stays after the gate";

    // B's shop control, shown for the card's room, opens the shop sheet, which says where to buy.
    const std::optional<Json> shop = b.command(Json{{"cmd", "liveShopSheet"}});
    ASSERT_TRUE(shop && shop->value("ok", false)) << (shop ? shop->dump() : std::string());
    EXPECT_EQ(shop->value("notice", std::string()), "请在App端支付购买");
}

} // namespace live_share_two_client_test
