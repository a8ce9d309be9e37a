// A drama shared from its episode pager's more sheet to a friend in a second client: the friend gets one
// drama card, and the card opens the pager on that drama there.
#include <gtest/gtest.h>

#include "devservice/contact_endpoints.h"
#include "devservice/oss_bucket.h"
#include "devservice/short_play_endpoints.h"
#include "tests/e2e/two_client_fixture.h"

namespace drama_share_two_client_test {

using two_client::q;
using two_client::TwoClientTest;

// The service is filled with users, friendship and episodes before either client exists. Most
// steps use ASSERT because the next one reads their answer; the reads give each field a default
// that differs from the expected value, so an absent field fails the check.
TEST_F(TwoClientTest, ADramaSharedToAFriendArrivesAsOneCardThatOpensItsPager)
{
    ContactEndpoints &contacts = ContactEndpoints::of(dev());
    contacts.addUser(Json{{"user_uid", "ua"}, {"nickname", "Ann"}});
    contacts.addUser(Json{{"user_uid", "ub"}, {"nickname", "小明同学你好"}});
    // The friendship is entered once from each side, as A must list B and B must list A.
    contacts.addFriend(QStringLiteral("ua"), QStringLiteral("ub"));
    contacts.addFriend(QStringLiteral("ub"), QStringLiteral("ua"));
    Json episodes = Json::array();
    for (int i = 0; i < 2; ++i) {
        const QString object = QStringLiteral("short/share%1.mp4").arg(i);
        // Each object is 1024 copies of one letter, 'a' for share0.mp4 and 'b' for share1.mp4.
        // They carry a video type but hold no film, so nothing here may depend on playback.
        OssBucket::of(dev()).putObject(object, {"video/mp4", QByteArray(1024, char('a' + i)), "", ""});
        // An episode is tied to its drama by shortId, the text "42" here against the number 42 in
        // the drama's id. Keys count from 0 and titles from 1: i = 0 gives "e0" and "第1集".
        episodes.push_back(Json{{"shortId", "42"},
                                {"episodesId", "e" + std::to_string(i)},
                                {"title", "第" + std::to_string(i + 1) + "集"},
                                {"fileUrls", (dev().baseUrl() + QLatin1Char('/') + object).toStdString()}});
    }
    // The same record seeds the service and is handed to openDrama below, so what A shares and
    // what the service holds agree.
    const Json drama{{"id", 42}, {"name", "逆袭人生"}, {"episodes", "2"}, {"intro", "小镇青年的故事"}};
    DevService::Request seed;
    seed.method = "POST";
    seed.path = QStringLiteral("devservice/shortplay");
    seed.json = Json{{"dramas", Json::array({drama})}, {"episodes", episodes}};
    // The seed request is handed straight to the endpoints object, not sent over HTTP.
    ASSERT_TRUE(ShortPlayEndpoints::of(dev()).handle(seed).has_value());

    E2eClient &a = client(QStringLiteral("ua"), QStringLiteral("Ann"), {}, Json{{"phone", "13800000131"}});
    E2eClient &b =
        client(QStringLiteral("ub"), QStringLiteral("小明同学你好"), {}, Json{{"phone", "13800000132"}});
    // Sharing needs both conditions: a live connection to send on, and B among A's friends so that
    // the sheet can address it.
    expectState(
        a, QString(),
        [](const Json &s) {
            const Json friends = s.value("friends", Json::array());
            return s.value("imConnected", false) &&
                   std::find(friends.begin(), friends.end(), Json("ub")) != friends.end();
        },
        "A is connected and its friends hold B");

    std::optional<Json> opened = a.command(Json{{"cmd", "openDrama"}, {"drama", drama}});
    ASSERT_TRUE(opened) << "the pager did not open";
    EXPECT_EQ(opened->value("episodes", 0), 2);
    EXPECT_EQ(q(opened->value("bar", Json())), QStringLiteral("全2集"));
    std::optional<Json> more = a.command(Json{{"cmd", "dramaMoreSheet"}});
    ASSERT_TRUE(more);
    EXPECT_EQ(more->value("episodes", 0), 2);
    std::optional<Json> shared = a.command(Json{{"cmd", "dramaShare"}, {"friend", "ub"}});
    ASSERT_TRUE(shared);
    EXPECT_TRUE(shared->value("sent", false));
    // B's nickname has six characters; the share answer is expected to give the first four
    // followed by three dots.
    EXPECT_EQ(shared->value("names", Json::array()), Json::array({"小明同学..."}));
    EXPECT_FALSE(shared->value("shareOpen", true)) << "the share sheet closes";
    EXPECT_TRUE(shared->value("moreOpen", false)) << "the more sheet stays";
    const Json aState = a.command(Json{{"cmd", "state"}}).value_or(Json::object());
    const Json toasts = aState.value("toasts", Json::array());
    EXPECT_NE(std::find(toasts.begin(), toasts.end(), Json("操作成功")), toasts.end()) << toasts.dump();

    // B gets exactly one drama card whose text is the drama's record.
    const Json bState = expectState(
        b, QStringLiteral("ua"),
        [](const Json &s) {
            // The wait ends at the first message of type 18, so it cannot tell one card from two;
            // the count below does that on the same snapshot.
            for (const Json &m : s.value("messages", Json::array()))
                if (m.value("msgType", Json()) == Json(18))
                    return true;
            return false;
        },
        "B receives the drama card");
    std::vector<Json> cards;
    for (const Json &m : bState.value("messages", Json::array()))
        if (m.value("msgType", Json()) == Json(18))
            cards.push_back(m);
    ASSERT_EQ(cards.size(), 1u) << bState.value("messages", Json::array()).dump();
    // The message's text is itself a JSON document, so it has to be parsed before its fields can
    // be compared.
    const std::optional<Json> body = json_util::parse(q(cards[0].value("text", Json())).toUtf8());
    ASSERT_TRUE(body && body->is_object()) << cards[0].dump();
    // The count is exact: a field added to or dropped from the card's record fails here even when
    // id and name are right. The seeded drama has only four fields.
    EXPECT_EQ(body->size(), 21u) << body->dump();
    EXPECT_EQ(body->value("id", Json()), Json(42));
    EXPECT_EQ(body->value("name", Json()), Json("逆袭人生"));

    // B's side of the chat is named by the other party, "ua", and the card is picked out by its
    // message's fingerprint.
    std::optional<Json> onB = b.command(Json{
        {"cmd", "openDramaCard"}, {"chat", "ua"}, {"fp", cards[0].value("fingerPrintOfProtocal", Json())}});
    ASSERT_TRUE(onB) << "B's card opened nothing";
    EXPECT_EQ(onB->value("drama", 0), 42);
}

} // namespace drama_share_two_client_test
