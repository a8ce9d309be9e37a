/*
 * Checks how the voice-live records read service JSON and write it back, without any service or
 * window. Small JSON texts go through parse() into a record's fromJson, and the result is examined
 * directly or after toJson. The tables cover kinds that are accepted, converted or refused, a full
 * room is sent through reading and writing twice, and default records show which keys are written
 * when nothing was read. Key order counts throughout, and keysOf() makes it comparable.
 */
#include <gtest/gtest.h>

#include <functional>

#include "app/views/voice_live/entity/audience_list_entity.h"
#include "app/views/voice_live/entity/gift_msg_entity.h"
#include "app/views/voice_live/entity/live_chat_entity.h"
#include "app/views/voice_live/entity/live_home_background_entity.h"
#include "app/views/voice_live/entity/live_msg_body_root.h"
#include "app/views/voice_live/entity/live_people_info_entity.h"
#include "app/views/voice_live/entity/open_live_entity.h"
#include "app/views/voice_live/entity/room_list_entity.h"
#include "app/views/voice_live/entity/voice_category_entity.h"

namespace voice_live_records_test {

namespace {

using namespace voice_live;

// A text that does not parse is reported with its content and gives a null Json, so a typing error
// in a table shows up as a failed check and the other rows still run.
Json parse(const char *text)
{
    auto json = json_util::parse(QString::fromUtf8(text));
    EXPECT_TRUE(json.has_value()) << text;
    return json.value_or(Json());
}

// The keys go into an array because arrays compare by position: the same keys in another order are
// then unequal. This relies on Json iterating in the order the keys were written.
Json keysOf(const Json &object)
{
    Json keys = Json::array();
    for (auto it = object.begin(); it != object.end(); ++it)
        keys.push_back(it.key());
    return keys;
}

// One record of the service as the wire carries it: a full room with one seat.
const char *const kRoom =
    R"({"nickname":"Ann","avatar":"a.png","userSex":1,"id":77,"userId":"u1","roomNo":"M1",
 "roomCode":"12345678","roomName":"周会","roomNotice":"n","roomType":3,"roomCoverUrl":null,"status":"1",
 "startTime":"2026-12-16 10:00:00","endTime":null,"duration":60,"userCount":"12","userTotalCount":4,
 "receiveIntegral":"0","receiveGiftCount":0,"sendGiftUserCount":0,"totalIncome":1.5,"createTime":"c",
 "updateTime":"u","delFlag":0,"isFollower":"0","identity":"3","roomSeatLock":null,"roomSeatMute":null,
 "roomLock":1,"roomPassword":"x","backgroundImage":"","screenSpeech":1,"joinRoomNotice":1,"giftNotic":1,
 "roomSeat":[{"micId":"1","userId":"u2","nickName":"Bob","isSomeoneOnMic":true,"isMute":false,"isLock":false,
 "userVip":"0","headFrameUrl":null}],"borderColor":"#fff","userVip":"1","headFrameUrl":"f","inRoom":1,
 "lastEndTime":"2026-12-16 11:00:00","banSpeech":"0","initiator":"Ann","summary":"s","meetingType":2})";

} // namespace

// Reading is strict where the service's kinds are fixed and lenient where they are not; every case is a
// small JSON text and what the reading must give.
TEST(VoiceLiveRecords, ReadingCases)
{
    // Since a check is a plain function over the parsed JSON, one table can serve several record
    // types and can look at the written form as well as at the fields.
    struct Case {
        const char *name;
        const char *json;
        std::function<bool(const Json &)> check; // false: the record must not read
    };
    // Errors are not asked for here; the nullptr merely drops the text.
    // UnreadableRecordNamesTheKey looks at the message.
    auto room = [](const Json &j) { return RoomInfoEntity::fromJson(j, nullptr); };
    // The rows come in pairs or small groups around one field, and the neighbours show where the
    // border lies. userCount takes "12" and 7 and turns "x" or a missing key into 0, while
    // roomLock refuses "1" outright. Some checks use room(j)-> without testing it, so such rows
    // must hold JSON that reads.
    const std::vector<Case> cases = {
        {"roomSeat absent", R"({"roomCode":"1"})",
         [&](const Json &j) {
             // Unlike fields that are written as null, a missing seat list leaves its key out on
             // writing, so that "no seats sent" stays different from an empty list.
             auto r = room(j);
             return r && !r->roomSeat && !r->toJson().contains("roomSeat");
         }},
        {"roomSeat empty", R"({"roomSeat":[]})",
         [&](const Json &j) {
             // The counterpart of the row above: an empty list is kept as a list and goes out as
             // [].
             auto r = room(j);
             return r && r->roomSeat && r->roomSeat->empty() && r->toJson()["roomSeat"] == Json::array();
         }},
        {"userCount digits", R"({"userCount":"12"})",
         [&](const Json &j) { return room(j)->userCount == 12; }},
        {"userCount number", R"({"userCount":7})", [&](const Json &j) { return room(j)->userCount == 7; }},
        {"userCount not a number", R"({"userCount":"x"})",
         [&](const Json &j) { return room(j)->userCount == 0; }},
        {"userCount absent", R"({})", [&](const Json &j) { return room(j)->userCount == 0; }},
        {"userId absent reads null", R"({})",
         [&](const Json &j) {
             // A missing userId or status becomes the four-letter text "null", not an empty or
             // unset value. Code that tests for a missing user has to compare with that text.
             return room(j)->userId == QStringLiteral("null") && room(j)->status == "null";
         }},
        {"userId number reads its digits", R"({"userId":1024})",
         [&](const Json &j) { return room(j)->userId == QStringLiteral("1024"); }},
        {"numeric micId", R"({"roomSeat":[{"micId":1}]})", [&](const Json &j) { return !room(j); }},
        {"text in an int field", R"({"roomLock":"1"})", [&](const Json &j) { return !room(j); }},
        {"number in a text field", R"({"roomNo":12})", [&](const Json &j) { return !room(j); }},
        {"text in a seat flag", R"({"roomSeat":[{"micId":"1","isLock":"true"}]})",
         [&](const Json &j) { return !room(j); }},
        {"roomSeat not a list", R"({"roomSeat":{}})", [&](const Json &j) { return !room(j); }},
        {"room not an object", R"([1])", [&](const Json &j) { return !room(j); }},
        {"lists empty, list full", R"({"lists":[],"list":[{"roomCode":"a"},{"roomCode":"b"}]})",
         [](const Json &j) {
             // An empty "lists" counts as missing when "list" has entries, so the two rooms come
             // from "list".
             auto r = RoomListEntity::fromJson(j, nullptr);
             return r && r->lists && r->lists->size() == 2 && (*r->lists)[1].roomCode == QStringLiteral("b");
         }},
        {"lists wins over list", R"({"lists":[{"roomCode":"a"}],"list":[{"roomCode":"b"},{"roomCode":"c"}]})",
         [](const Json &j) {
             // With entries in both, "lists" is taken and the other is ignored, not appended: one
             // room, not three. The different sizes tell the two sources apart.
             auto r = RoomListEntity::fromJson(j, nullptr);
             return r && r->lists && r->lists->size() == 1 && (*r->lists)[0].roomCode == QStringLiteral("a");
         }},
        {"neither lists nor list", R"({"count":0})",
         [](const Json &j) {
             // Without either key the list stays unset while count still reads, so callers have to
             // test lists before using it.
             auto r = RoomListEntity::fromJson(j, nullptr);
             return r && !r->lists && r->count == 0;
         }},
        {"count as text", R"({"count":"3","lists":[]})",
         [](const Json &j) { return !RoomListEntity::fromJson(j, nullptr); }},
        {"a bad room spoils the page", R"({"lists":[{"roomCode":"a"},{"roomCode":5}]})",
         [](const Json &j) { return !RoomListEntity::fromJson(j, nullptr); }},
        {"OpenLiveEntity text in an integer", R"({"roomCode":"1","duration":"60"})",
         [](const Json &j) { return !OpenLiveEntity::fromJson(j, nullptr); }},
        {"OpenLiveEntity endTime of any kind", R"({"roomCode":"1","roomNo":"M3","endTime":17})",
         [](const Json &j) {
             // endTime keeps whatever kind of value was sent, here the number 17, whereas duration
             // in the row above refuses the text "60".
             auto r = OpenLiveEntity::fromJson(j, nullptr);
             return r && r->roomNo == QStringLiteral("M3") && r->endTime == 17;
         }},
        {"LiveChatEntity without bubble", R"({"name":"a","content":"hi","msgType":0})",
         [](const Json &j) {
             // bubble is the one field with a default of its own: missing on the wire, it is -1 in
             // the record and in the written form. All nine keys are written though three were
             // sent.
             auto r = LiveChatEntity::fromJson(j, nullptr);
             return r && r->bubble == -1 && r->toJson()["bubble"] == -1 && r->toJson().size() == 9;
         }},
        {"LiveChatEntity number as text", R"({"content":5})",
         [](const Json &j) { return !LiveChatEntity::fromJson(j, nullptr); }},
        {"GiftMsgEntity giftNum number", R"({"giftName":"花","giftNum":3})",
         [](const Json &j) {
             // giftNum accepts a number and keeps its digits as text, so 3 goes out as "3". The
             // names get no such conversion, as the next row shows.
             auto r = GiftMsgEntity::fromJson(j, nullptr);
             return r && r->giftNum == QStringLiteral("3") && r->toJson()["giftNum"] == "3";
         }},
        {"GiftMsgEntity number in a name", R"({"giftName":7})",
         [](const Json &j) { return !GiftMsgEntity::fromJson(j, nullptr); }},
        {"audience page lists absent", R"({"count":2,"pageNo":1,"pageSize":20,"extend":{"a":1}})",
         [](const Json &j) {
             // A page treats a missing "lists" as the room treats its seats: the key is left out
             // on writing, and the other four keep their places.
             auto r = AudienceListEntity::fromJson(j, nullptr);
             return r && !r->lists &&
                    keysOf(r->toJson()) == Json::array({"count", "pageNo", "pageSize", "extend"});
         }},
        {"audience person's text forms", R"({"lists":[{"userId":9,"userSex":1,"nickname":"B"}]})",
         [](const Json &j) {
             // People's ids and sex turn numbers into text, and a missing isAdmin reads as "null".
             // The person is written with all 20 keys, although three came in.
             auto r = AudienceListEntity::fromJson(j, nullptr);
             return r && r->lists && (*r->lists)[0].userId == QStringLiteral("9") &&
                    (*r->lists)[0].userSex == "1" && (*r->lists)[0].isAdmin == QStringLiteral("null") &&
                    r->toJson()["lists"][0].size() == 20;
         }},
        {"background page", R"({"count":1,"lists":[{"id":4,"backgroundUrl":"http://bg"}]})",
         [](const Json &j) {
             // Keys that were not sent, pageNo, pageSize and cover, appear as null in the written
             // page.
             auto r = LiveHomeBackgroundEntity::fromJson(j, nullptr);
             return r && r->lists && (*r->lists)[0].id == 4 &&
                    r->toJson() == parse(R"({"count":1,"pageNo":null,"pageSize":null,
                       "lists":[{"id":4,"cover":null,"backgroundUrl":"http://bg"}]})");
         }},
        {"room type text id", R"({"typeId":"3"})",
         [](const Json &j) { return !VoiceCategoryEntity::fromJson(j, nullptr); }},
        {"envelope msgType as text", R"({"msgType":"1"})",
         [](const Json &j) { return !LiveMsgBodyRoot::fromJson(j, nullptr); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Not fatal, so one failing row does not hide the results of the rows after it.
        EXPECT_TRUE(c.check(parse(c.json)));
    }
}

// A malformed record says why, and never hands out a part of itself.
TEST(VoiceLiveRecords, UnreadableRecordNamesTheKey)
{
    QString error;
    // The fault sits two levels down, in a seat inside the list, next to a roomCode that is fine.
    // The whole room is given up, and the message has to carry the inner key through both levels.
    const auto room = RoomInfoEntity::fromJson(parse(R"({"roomCode":"1","roomSeat":[{"micId":2}]})"), &error);
    EXPECT_FALSE(room.has_value());
    EXPECT_TRUE(error.contains(QStringLiteral("micId"))) << error.toStdString();
}

// The service's full room record comes back key for key in the table's order; the seat travels without its
// local speaking mark.
TEST(VoiceLiveRecords, RoomRoundTripKeepsOrderAndSeats)
{
    const Json wire = parse(kRoom);
    // Not const, because the test sets the speaking mark on the seat before writing.
    auto read = RoomInfoEntity::fromJson(wire, nullptr);
    ASSERT_TRUE(read.has_value());
    ASSERT_TRUE(read->roomSeat && read->roomSeat->size() == 1);
    (*read->roomSeat)[0].isSpeaking = true;
    const Json written = read->toJson();
    // The count of keys in kRoom. A field added to the record has to be added to kRoom and here,
    // or this and the order check fail.
    EXPECT_EQ(written.size(), 44u);
    EXPECT_EQ(keysOf(written), keysOf(wire));
    // Text forms carry the digits of a number; userCount becomes the number it stands for.
    EXPECT_EQ(written["id"], "77");
    // The wire has the text "12". The record holds a number, so the written form differs from what
    // came in.
    EXPECT_EQ(written["userCount"], 12);
    EXPECT_EQ(written["totalIncome"], 1.5);
    // The seat goes through unchanged, including its null headFrameUrl, even though isSpeaking was
    // set in between.
    EXPECT_EQ(written["roomSeat"][0], wire["roomSeat"][0]);
    EXPECT_FALSE(written["roomSeat"][0].contains("isSpeaking"));

    // Written output must itself be readable and settle after one pass: id is 77 on the wire and
    // "77" once written, and a second round changes nothing more.
    auto again = RoomInfoEntity::fromJson(written, nullptr);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->toJson(), written);
    // The mark is lost on the way, as intended: a seat read from JSON starts without one.
    EXPECT_FALSE((*again->roomSeat)[0].isSpeaking.has_value());
}

// Every record writes all of its keys in order, nothing sent as null, from an empty record.
TEST(VoiceLiveRecords, EmptyRecordsWriteEveryKeyAsNull)
{
    // Here written comes from a default record, so no reading is involved, and keys is a JSON
    // array in the expected order.
    struct Case {
        const char *name;
        Json written;
        const char *keys;
    };
    const std::vector<Case> cases = {
        {"seat", MicInformation{}.toJson(),
         R"(["micId","userId","nickName","isSomeoneOnMic","isMute","isLock","userVip","headFrameUrl"])"},
        {"envelope", LiveMsgBodyRoot{}.toJson(), R"(["msgType","content","userId","nickName"])"},
        {"opened room", OpenLiveEntity{}.toJson(),
         R"(["roomCode","roomNo","startTime","endTime","duration","userCount","userTotalCount","receiveIntegral",
             "receiveGiftCount","sendGiftUserCount","createTime","updateTime","delFlag"])"},
        {"gift", GiftMsgEntity{}.toJson(),
         R"(["giftName","giftUrl","giftGif","giftNum","fromUserId","toUserId","fromUserName","toUserName"])"},
        {"profile", LivePeopleInfoEntity{}.toJson(),
         R"(["nickname","userSex","userId","accountNumber","city","whatSUp","age","isFollower"])"},
        {"room type", VoiceCategoryEntity{}.toJson(),
         R"(["typeId","typeName","typeDescription","typeStatus","sort","createTime","updateTime","delFlag","typeImg"])"},
        {"chat line", LiveChatEntity{}.toJson(),
         R"(["name","content","userId","msgType","userVip","headFrameUrl","nobilityUrl","danUrl","bubble"])"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Compares names and order in one go, so a key that is missing, added or moved fails here.
        EXPECT_EQ(keysOf(c.written), parse(c.keys));
        for (auto it = c.written.begin(); it != c.written.end(); ++it) {
            // bubble is skipped because its default is -1; it gets its own check after the loop.
            if (it.key() != "bubble")
                EXPECT_TRUE(it->is_null()) << it.key();
        }
    }
    EXPECT_EQ(LiveChatEntity{}.toJson()["bubble"], -1);
}

} // namespace voice_live_records_test
