/*
 * Reads small JSON texts into the live records and checks what comes out, what is refused and how
 * the records are written back. The reading cases run through one table, where each row's text is
 * parsed and handed to a check of its own. The later tests work on whole records: they compare
 * written key order, a second reading of the record's own output, and the dumped text. The last
 * test goes one layer up and reads a record out of an encrypted reply, where a refusal has to
 * become an error with a reason.
 */
#include <gtest/gtest.h>

#include <functional>

#include "app/utils/aes_util.h"
#include "app/views/live/entity/audience_list_entity.h"
#include "app/views/live/entity/gift_list_entity.h"
#include "app/views/live/entity/gift_msg_entity.h"
#include "app/views/live/entity/live_chat_entity.h"
#include "app/views/live/entity/live_home_list_entity.h"
#include "app/views/live/entity/live_msg_body_root.h"
#include "app/views/live/entity/live_set_entity.h"

namespace live_records_test {

namespace {

using namespace live;

// Reports a text that is not valid JSON and carries on with an empty value, since EXPECT, unlike
// ASSERT, may be used in a function that returns something. The failure message then shows the
// text at fault.
Json parse(const char *text)
{
    auto json = json_util::parse(QString::fromUtf8(text));
    EXPECT_TRUE(json.has_value()) << text;
    return json.value_or(Json());
}

// Lists the keys in the object's own iteration order. The order checks below compare this list
// with a fixed one, so sorting here would make them meaningless.
QStringList keysOf(const Json &object)
{
    QStringList keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys << QString::fromStdString(it.key());
    return keys;
}

// A live room as the service writes it, every key set.
const char *const kRoom =
    R"({"avatar":"a.png","createTime":"c","delFlag":0,"likeCount":5,"liveCoverUrl":"http://x/c.png",
 "liveDescription":"聊聊天","liveId":9,"liveRoomCode":"RC","liveRoomNo":"42","liveRoomTitle":"晚间直播",
 "liveStartTime":"s","liveStatus":1,"liveUserCount":3,"liveUserTotalCount":8,"liveUserId":"20002",
 "nickname":"陈思远","receiveGiftCount":2,"receiveIntegral":1.5,"sendGiftUserCount":1,"updateTime":"u",
 "userSex":1,"commodityIncome":"0","totalIncome":"12.5","orderCount":"0","fansCount":"3","isFollower":2,
 "merId":77})";

} // namespace

// Every case is a small JSON text and what reading it must give; false means the record must not read.
TEST(LiveRecords, ReadingCases)
{
    // A row holds the check as a function because the rows test different record types. Most
    // checks capture the reader lambdas by reference, so the table must not outlive them.
    struct Case {
        const char *name;
        const char *json;
        std::function<bool(const Json &)> check;
    };
    // Both readers hand back a result that is false when the record was refused. Rows that expect
    // a value use it directly, and rows that expect a refusal only test it. No row looks at a
    // reason, so none is asked for.
    const auto room = [](const Json &j) { return LiveHomeListDetailEntity::fromJson(j, nullptr); };
    const auto settings = [](const Json &j) { return LiveSetEntity::fromJson(j, nullptr); };
    const std::vector<Case> cases = {
        {"merId missing", R"({})",
         [&](const Json &j) { return room(j)->merId == -1 && !room(j)->hasShop(); }},
        {"merId null", R"({"merId":null})", [&](const Json &j) { return room(j)->merId == -1; }},
        {"merId 0 is a shop", R"({"merId":0})",
         [&](const Json &j) { return room(j)->merId == 0 && room(j)->hasShop(); }},
        {"merId as text", R"({"merId":"5"})", [&](const Json &j) { return !room(j); }},
        {"liveUserId number", R"({"liveUserId":1234})",
         [&](const Json &j) { return room(j)->liveUserId == QStringLiteral("1234"); }},
        {"text forms missing", R"({})",
         [&](const Json &j) {
             // These five fields accept a number or a text and keep a text. When the key is
             // missing they hold the four letters "null", not an empty text, so code that tests
             // for emptiness would take a missing value for a real one.
             const auto r = room(j);
             return r->liveUserId == "null" && r->commodityIncome == "null" && r->totalIncome == "null" &&
                    r->orderCount == "null" && r->fansCount == "null";
         }},
        {"totalIncome number", R"({"totalIncome":12.5})",
         [&](const Json &j) { return room(j)->totalIncome == QStringLiteral("12.5"); }},
        {"receiveIntegral integer", R"({"receiveIntegral":0})",
         [&](const Json &j) { return room(j)->receiveIntegral == 0.0; }},
        {"receiveIntegral text", R"({"receiveIntegral":"0"})", [&](const Json &j) { return !room(j); }},
        {"text in an integer field", R"({"likeCount":"5"})", [&](const Json &j) { return !room(j); }},
        {"real in an integer field", R"({"liveUserCount":1.5})", [&](const Json &j) { return !room(j); }},
        {"number in a text field", R"({"liveRoomTitle":5})", [&](const Json &j) { return !room(j); }},
        {"numeric room code and number of a card", R"({"liveRoomCode":20002,"liveRoomNo":42})",
         [&](const Json &j) { return room(j)->liveRoomCode == "20002" && room(j)->liveRoomNo == "42"; }},
        {"no object", R"([1])", [&](const Json &j) { return !room(j); }},

        {"chat off by the integer 1", R"({"bulletScreen":1,"bulletScreenDisable":1})",
         [&](const Json &j) { return settings(j)->bulletScreen == 0; }},
        {"chat not off by the text 1", R"({"bulletScreen":1,"bulletScreenDisable":"1"})",
         [&](const Json &j) { return settings(j)->bulletScreen == 1; }},
        {"chat not off by 0", R"({"bulletScreen":1,"bulletScreenDisable":0})",
         [&](const Json &j) { return settings(j)->bulletScreen == 1; }},
        {"roomAdmin empty text", R"({"roomAdmin":""})",
         [&](const Json &j) { return settings(j)->roomAdmin.empty(); }},
        {"roomAdmin missing", R"({})", [&](const Json &j) { return settings(j)->roomAdmin.empty(); }},
        {"roomAdmin the text null", R"({"roomAdmin":"null"})",
         [&](const Json &j) { return settings(j)->roomAdmin.empty(); }},
        {"roomAdmin one admin", R"({"roomAdmin":"[{\"userId\":7,\"nickName\":\"x\"}]"})",
         [&](const Json &j) {
             // The admin list arrives as a JSON text inside a JSON field, hence the escaped
             // quotes, and is parsed a second time. The numeric userId 7 ends up as the text "7".
             // The result and the size are tested before the first entry is touched.
             const auto s = settings(j);
             return s && s->roomAdmin.size() == 1 && s->roomAdmin[0].userId == "7" &&
                    s->roomAdmin[0].nickName == "x";
         }},
        {"roomAdmin a number", R"({"roomAdmin":7})", [&](const Json &j) { return !settings(j); }},
        {"roomAdmin a text that is no list", R"({"roomAdmin":"{\"userId\":7}"})",
         [&](const Json &j) { return !settings(j); }},
        {"roomAdmin a text that is no JSON", R"({"roomAdmin":"7,8"})",
         [&](const Json &j) { return !settings(j); }},
        {"banSpeech missing does not mute", R"({})",
         [&](const Json &j) { return settings(j)->banSpeech == "null" && !settings(j)->muted(); }},
        {"banSpeech 1 mutes", R"({"banSpeech":1})", [&](const Json &j) { return settings(j)->muted(); }},
        {"userId as text", R"({"userId":"7"})", [&](const Json &j) { return !settings(j); }},

        {"giftPrice integer", R"({"lists":[{"giftCode":1,"giftPrice":10}]})",
         [](const Json &j) {
             // An integer is accepted where a real number is expected, so 10 reads as 10.0. The
             // next row shows that the text "10" is not.
             const auto page = GiftListEntity::fromJson(j, nullptr);
             return page && page->lists->at(0).giftPrice == 10.0;
         }},
        {"giftPrice text", R"({"lists":[{"giftPrice":"10"}]})",
         [](const Json &j) { return !GiftListEntity::fromJson(j, nullptr); }},
        {"giftNum number", R"({"giftName":"玫瑰","giftNum":3})",
         [](const Json &j) { return GiftMsgEntity::fromJson(j, nullptr)->giftNum == "3"; }},
        {"audience texts", R"({"lists":[{"userId":5,"liveGiftIncome":12.5,"nickname":"b"}]})",
         [](const Json &j) {
             // Both values come as numbers and are kept as texts: 5 becomes "5" and 12.5 becomes
             // "12.5".
             const auto page = AudienceListEntity::fromJson(j, nullptr);
             return page && page->lists->at(0).userId == "5" && page->lists->at(0).liveGiftIncome == "12.5";
         }},
        {"page without lists", R"({"count":0,"pageNo":1,"pageSize":10})",
         [](const Json &j) {
             // A missing list is kept apart from an empty one: it stays unset, and writing the
             // page leaves the key out instead of adding an empty array.
             const auto page = LiveHomeListEntity::fromJson(j, nullptr);
             return page && !page->lists && !page->toJson().contains("lists");
         }},
        {"page with null lists", R"({"count":0,"lists":null})",
         [](const Json &j) { return !LiveHomeListEntity::fromJson(j, nullptr)->lists; }},
        {"page with a bad room", R"({"lists":[{"liveId":"x"}]})",
         [](const Json &j) { return !LiveHomeListEntity::fromJson(j, nullptr); }},
    };
    // Every row runs even if an earlier one fails, and the trace puts the row's name into the
    // failure message.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.check(parse(c.json)));
    }
}

// The card of chat message type 17 carries the room record: every key is written, liveUserTotalCount last,
// and read back unchanged.
TEST(LiveRecords, RoomRecordRoundTripKeepsEveryKeyInOrder)
{
    const auto room = LiveHomeListDetailEntity::fromJson(parse(kRoom), nullptr);
    ASSERT_TRUE(room);
    const Json written = room->toJson();
    // The order is set by the writer, not by the text that was read: liveUserTotalCount follows
    // liveUserCount in the source text but comes last here. A new field in the record needs its
    // place in this list.
    const QStringList expected = {"avatar",           "createTime",      "delFlag",
                                  "likeCount",        "liveCoverUrl",    "liveDescription",
                                  "liveId",           "liveRoomCode",    "liveRoomNo",
                                  "liveRoomTitle",    "liveStartTime",   "liveStatus",
                                  "liveUserCount",    "liveUserId",      "nickname",
                                  "receiveGiftCount", "receiveIntegral", "sendGiftUserCount",
                                  "updateTime",       "userSex",         "commodityIncome",
                                  "totalIncome",      "orderCount",      "fansCount",
                                  "isFollower",       "merId",           "liveUserTotalCount"};
    EXPECT_EQ(keysOf(written), expected);
    // Every value as it came (the service's order differs only in where liveUserTotalCount stands).
    Json original = parse(kRoom);
    // Looking each value up by its key ignores position, so this loop checks the values alone,
    // while the key list above checks the order.
    for (auto it = original.begin(); it != original.end(); ++it)
        EXPECT_EQ(written.at(it.key()), it.value()) << it.key();
    // The record's own output has to be readable as well, and a second write must give the same
    // JSON. This catches a field that is written in a form the reader refuses or changes.
    const auto again = LiveHomeListDetailEntity::fromJson(written, nullptr);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->toJson(), written);
    // An empty record writes every key too, its text forms and merId as the reading left them.
    const Json empty = LiveHomeListDetailEntity().toJson();
    // A record that was never read still writes the full set of keys. Its merId is -1, the same
    // value the reader gives for a missing one, so "no shop" survives the round trip.
    EXPECT_EQ(keysOf(empty), expected);
    EXPECT_TRUE(empty["liveUserId"].is_null());
    EXPECT_EQ(empty["merId"], -1);
    EXPECT_EQ(LiveHomeListDetailEntity::fromJson(empty, nullptr)->toJson(), empty);
}

// Settings write roomAdmin as an array, after the plain keys and before banSpeech; the room's messages keep
// their key orders.
TEST(LiveRecords, WrittenKeyOrders)
{
    const auto settings = LiveSetEntity::fromJson(
        parse(
            R"({"banSpeech":"0","roomAdmin":"[{\"userId\":\"7\",\"nickName\":\"x\"}]","bulletScreen":1,"userId":3})"),
        nullptr);
    ASSERT_TRUE(settings);
    // The dumped text is compared because it shows the key order, which here differs from the
    // input: banSpeech is read first and written last. Keys that were absent come out as null. The
    // admin list, read from a text, is written as a real array, with nickName ahead of userId
    // although the input had them the other way round.
    EXPECT_EQ(json_util::dump(settings->toJson()),
              QStringLiteral(
                  R"({"bulletScreen":1,"isStreamer":null,"liveRoomCode":null,"specialEffects":null,)"
                  R"("uninterested":null,"userId":3,"securityCamera":null,"mike":null,"givingGifts":null,)"
                  R"("roomAdmin":[{"nickName":"x","userId":"7"}],"banSpeech":"0"})"));
    const auto chat = LiveChatEntity::fromJson(
        parse(R"({"msgType":0,"userId":"u1","content":"hi","name":"Ann"})"), nullptr);
    ASSERT_TRUE(chat);
    // The input starts with msgType and the output ends with it, so a writer that merely echoed
    // its input would fail here.
    EXPECT_EQ(json_util::dump(chat->toJson()),
              QStringLiteral(R"({"name":"Ann","content":"hi","userId":"u1","msgType":0})"));
    const auto body =
        LiveMsgBodyRoot::fromJson(parse(R"({"nickName":"Ann","content":"c","msgType":10})"), nullptr);
    ASSERT_TRUE(body);
    // The sender's userId was not given, yet its key is written as null rather than left out.
    EXPECT_EQ(json_util::dump(body->toJson()),
              QStringLiteral(R"({"msgType":10,"content":"c","userId":null,"nickName":"Ann"})"));
    const auto gift = GiftMsgEntity::fromJson(parse(R"({"giftNum":"2","giftName":"玫瑰"})"), nullptr);
    ASSERT_TRUE(gift);
    EXPECT_EQ(json_util::dump(gift->toJson()),
              QStringLiteral(R"({"giftName":"玫瑰","giftUrl":null,"giftGif":null,"giftNum":"2"})"));
}

// A reply the records cannot read is a failed read with its reason, never an exception or a half record.
TEST(LiveRecords, UnreadableReplyIsAFailedRead)
{
    BaseResponse reply(10000, QString());
    // The reply carries its data encrypted, and read() undoes that before parsing. The roomAdmin
    // of 7 is the same refusal as in the table above, now seen through the whole reply.
    reply.data = AesUtil::encrypt(QStringLiteral(R"({"bulletScreen":1,"roomAdmin":7})"));
    const ApiResult<LiveSetEntity> read = reply.read<LiveSetEntity>();
    EXPECT_FALSE(read);
    EXPECT_EQ(read.error, ApiReadError::doesNotParse);
    // The reason has to name the field that was refused, so that a failed read can be traced to
    // one key of a large reply.
    EXPECT_TRUE(read.detail.contains(QStringLiteral("roomAdmin")));

    // The same reply is used again with only roomAdmin changed to an empty text, which counts as
    // no admins. That it now reads shows the number alone caused the refusal.
    reply.data = AesUtil::encrypt(QStringLiteral(R"({"bulletScreen":1,"roomAdmin":""})"));
    const ApiResult<LiveSetEntity> fine = reply.read<LiveSetEntity>();
    ASSERT_TRUE(fine);
    EXPECT_EQ(fine->bulletScreen, 1);
}

} // namespace live_records_test
