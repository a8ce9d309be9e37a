/*
 * Checks how a conversation record is read from JSON and written back. The converters return an
 * empty optional for a value they can't use. fromJson is as lenient with the other fields tried
 * here, but throws SessionFormatError for a value that isn't an object and for an unusable chat
 * type or deletion flag. The two table tests parse literal text with parsed(), and read() turns
 * the throw into data so that good and bad input share one loop; the last test goes through toJson
 * and back.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "app/views/chat/message_date_utils.h"
#include "app/views/message/session_entity.h"

namespace session_entity_test {

namespace {

// ASSERT can't be used in a function that returns a value, so bad text is recorded as a failure
// naming that text, and the caller goes on with a null Json.
Json parsed(const char *text)
{
    auto json = json_util::parse(QByteArray(text));
    EXPECT_TRUE(json.has_value()) << text;
    return json.value_or(Json());
}

// fromJson of one object; the format error's text when it throws.
struct Outcome {
    std::optional<SessionEntity> record;
    std::string error;
};

// Only SessionFormatError becomes an Outcome. Another exception type leaves read() and fails the
// running test, so it can't pass for a format error.
Outcome read(const Json &value)
{
    try {
        return {SessionEntity::fromJson(value), {}};
    } catch (const SessionFormatError &e) {
        return {std::nullopt, e.what()};
    }
}

} // namespace

// Each row runs one value through all four converters, because they judge it differently: " 12 "
// is 12 as an integer and as a timestamp, keeps its spaces as a string, and is no flag. Objects,
// arrays and null are empty for all four.
TEST(SessionEntityTest, ConvertersFollowTheirTable)
{
    struct Case {
        const char *json; // {"v": ...}
        // Whole numbers only, as a number or as decimal text: 3.0 gives 3, while 2.5, "0x10" and
        // true give nothing. 18446744073709551615 is above the int64 maximum and is refused rather
        // than wrapped, though asString still returns its digits.
        std::optional<std::int64_t> asInt;
        std::optional<QString> asString;
        // An integer that must also lie in a range: 8640000000000000 is taken, one more is
        // refused, and so is -5. 0 counts as a time, not as a missing one.
        std::optional<std::int64_t> asTimestamp;
        // Three outcomes: on, off, or not a flag. Case and outer spaces don't matter in text, so "
        // TRUE " is on, but 2 and "yes" are empty rather than on or off.
        std::optional<bool> asFlag;
    };
    const Case cases[] = {
        {R"({"v": 7})", 7, QStringLiteral("7"), 7, std::nullopt},
        {R"({"v": " 12 "})", 12, QStringLiteral(" 12 "), 12, std::nullopt},
        {R"({"v": 3.0})", 3, QStringLiteral("3.0"), 3, std::nullopt},
        {R"({"v": 2.5})", std::nullopt, QStringLiteral("2.5"), std::nullopt, std::nullopt},
        {R"({"v": -5})", -5, QStringLiteral("-5"), std::nullopt, std::nullopt},
        {R"({"v": 8640000000000000})", 8640000000000000LL, QStringLiteral("8640000000000000"),
         8640000000000000LL, std::nullopt},
        {R"({"v": 8640000000000001})", 8640000000000001LL, QStringLiteral("8640000000000001"), std::nullopt,
         std::nullopt},
        {R"({"v": "1700000000000"})", 1700000000000LL, QStringLiteral("1700000000000"), 1700000000000LL,
         std::nullopt},
        {R"({"v": 1})", 1, QStringLiteral("1"), 1, true},
        {R"({"v": 0})", 0, QStringLiteral("0"), 0, false},
        {R"({"v": 1.0})", 1, QStringLiteral("1.0"), 1, true},
        {R"({"v": true})", std::nullopt, std::nullopt, std::nullopt, true},
        {R"({"v": " TRUE "})", std::nullopt, QStringLiteral(" TRUE "), std::nullopt, true},
        {R"({"v": "false"})", std::nullopt, QStringLiteral("false"), std::nullopt, false},
        {R"({"v": "yes"})", std::nullopt, QStringLiteral("yes"), std::nullopt, std::nullopt},
        {R"({"v": 2})", 2, QStringLiteral("2"), 2, std::nullopt},
        {R"({"v": "0x10"})", std::nullopt, QStringLiteral("0x10"), std::nullopt, std::nullopt},
        {R"({"v": {"a": 1}})", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {R"({"v": [1]})", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {R"({"v": null})", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {R"({"v": 18446744073709551615})", std::nullopt, QStringLiteral("18446744073709551615"), std::nullopt,
         std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        // Copied, not bound by reference: the object parsed() returns is a temporary and is gone
        // after this statement.
        const Json v = parsed(c.json)["v"];
        EXPECT_EQ(session_json::asInt(v), c.asInt);
        EXPECT_EQ(session_json::asString(v), c.asString);
        EXPECT_EQ(session_json::asTimestamp(v), c.asTimestamp);
        EXPECT_EQ(session_json::asFlag(v), c.asFlag);
    }
}

// Shows which bad values stop the reading and which are replaced. chatType 2.5 and deleted 2
// throw, while topping 2 just reads as "0", and a msgTime2 of -5 or a clearTime2 of "x" is left
// empty. Null or absent is accepted for both strict fields.
TEST(SessionEntityTest, FromJsonReadsEdgeCasesOrNamesTheFormatError)
{
    struct Case {
        const char *json;
        const char *error; // empty: reads
        // Null in the rows that expect an error. The loop calls it only after a successful read,
        // as calling an empty std::function throws.
        std::function<void(const SessionEntity &)> check;
    };
    const Case cases[] = {
        {R"([])", "Conversation must be an object", nullptr},
        {R"("text")", "Conversation must be an object", nullptr},
        {R"({"id":"a","chatType":"2"})", "", [](const SessionEntity &s) { EXPECT_EQ(s.chatType, 2); }},
        {R"({"id":"a","chatType":2.0})", "", [](const SessionEntity &s) { EXPECT_EQ(s.chatType, 2); }},
        {R"({"id":"a","chatType":2.5})", "Invalid conversation type", nullptr},
        {R"({"id":"a","chatType":true})", "Invalid conversation type", nullptr},
        {R"({"id":"a","chatType":"group"})", "Invalid conversation type", nullptr},
        {R"({"id":"a"})", "",
         [](const SessionEntity &s) {
             // A missing type stays empty in the record, but the key needs a number and falls back
             // to 0. A missing id likewise appears in the key as "null".
             EXPECT_FALSE(s.chatType.has_value());
             EXPECT_EQ(s.cacheKey(), QStringLiteral("0:a"));
         }},
        {R"({"id":"a","chatType":null})", "", [](const SessionEntity &s) { EXPECT_FALSE(s.chatType); }},
        {R"({})", "", [](const SessionEntity &s) { EXPECT_EQ(s.cacheKey(), QStringLiteral("0:null")); }},
        {R"({"id":"a","topping":true})", "", [](const SessionEntity &s) { EXPECT_EQ(s.topping, "1"); }},
        {R"({"id":"a","topping":"true"})", "", [](const SessionEntity &s) { EXPECT_EQ(s.topping, "1"); }},
        {R"({"id":"a","topping":" TRUE "})", "", [](const SessionEntity &s) { EXPECT_EQ(s.topping, "1"); }},
        {R"({"id":"a","topping":1})", "", [](const SessionEntity &s) { EXPECT_EQ(s.topping, "1"); }},
        {R"({"id":"a","topping":"1"})", "", [](const SessionEntity &s) { EXPECT_EQ(s.topping, "1"); }},
        {R"({"id":"a","topping":1.0})", "", [](const SessionEntity &s) { EXPECT_EQ(s.topping, "1"); }},
        {R"({"id":"a","topping":2})", "", [](const SessionEntity &s) { EXPECT_EQ(s.topping, "0"); }},
        {R"({"id":"a","topping":"yes"})", "", [](const SessionEntity &s) { EXPECT_EQ(s.topping, "0"); }},
        {R"({"id":"a"})", "",
         [](const SessionEntity &s) {
             // An absent switch gets a definite value in the field's own type: the string "0" for
             // topping, the integer 0 for nodisturb.
             EXPECT_EQ(s.topping, "0");
             EXPECT_EQ(s.nodisturb, 0);
         }},
        {R"({"id":"a","nodisturb":"true"})", "", [](const SessionEntity &s) { EXPECT_EQ(s.nodisturb, 1); }},
        {R"({"id":"a","deleted":"yes"})", "Invalid conversation deletion flag", nullptr},
        {R"({"id":"a","deleted":2})", "Invalid conversation deletion flag", nullptr},
        {R"({"id":"a","deleted":null})", "", [](const SessionEntity &s) { EXPECT_FALSE(s.deleted); }},
        {R"({"id":"a","deleted":"TRUE"})", "", [](const SessionEntity &s) { EXPECT_TRUE(s.deleted); }},
        {R"({"id":"a","msgTime2":-5})", "", [](const SessionEntity &s) { EXPECT_FALSE(s.msgTime2); }},
        {R"({"id":"a","msgTime2":8640000000000001})", "",
         [](const SessionEntity &s) { EXPECT_FALSE(s.msgTime2); }},
        {R"({"id":"a","msgTime2":"1700000000000"})", "",
         [](const SessionEntity &s) { EXPECT_EQ(s.msgTime2, 1700000000000LL); }},
        {R"({"id":"a","clearTime2":"x"})", "", [](const SessionEntity &s) { EXPECT_FALSE(s.clearTime2); }},
        {R"({"id":"a","message":12})", "", [](const SessionEntity &s) { EXPECT_EQ(s.message, "12"); }},
        {R"({"id":"a","message":{"a":1}})", "", [](const SessionEntity &s) { EXPECT_FALSE(s.message); }},
        {R"({"id":5})", "", [](const SessionEntity &s) { EXPECT_EQ(s.id, "5"); }},
        {R"({"id":"a","recordId":"9","unreadEntries":"3","at":2.0})", "",
         [](const SessionEntity &s) {
             EXPECT_EQ(s.recordId, 9);
             EXPECT_EQ(s.unreadEntries, 3);
             EXPECT_EQ(s.at, 2);
         }},
        {R"({"id":"a","timeText":"kept?"})", "",
         [](const SessionEntity &s) { EXPECT_EQ(s.timeText, MessageDateUtils::timeUtils()); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        const Outcome outcome = read(parsed(c.json));
        // Looks at the first character: an empty string means that the row must read. The message
        // is compared in full, so a throw with the wrong text fails too.
        if (*c.error) {
            EXPECT_FALSE(outcome.record.has_value());
            EXPECT_EQ(outcome.error, c.error);
        } else {
            ASSERT_TRUE(outcome.record.has_value()) << outcome.error;
            c.check(*outcome.record);
        }
    }
}

TEST(SessionEntityTest, ToJsonWritesTheStoredKeysInOrderAndRoundTrips)
{
    SessionEntity full;
    full.chatType = 2;
    full.cloudId = 77;
    full.id = QStringLiteral("g1");
    full.lastNickName = QStringLiteral("猫");
    full.lastUid = QStringLiteral("u9");
    full.message = QStringLiteral("{\"text\":\"hi\"}");
    full.msgTime2 = 1700000000123LL;
    full.msgType = 1;
    full.nickName = QStringLiteral("Group");
    full.recordId = 42;
    full.topping = QStringLiteral("1");
    full.unreadEntries = 5;
    full.nodisturb = 1;
    full.joinVerifyCount = 2;
    full.at = 1;
    full.fp = QStringLiteral("fp-1");
    full.deleted = true;
    full.clearTime2 = 1600000000000LL;
    full.timeText = QStringLiteral("stale");

    const Json json = full.toJson();
    std::vector<std::string> keys;
    for (const auto &[key, value] : json.items())
        keys.push_back(key);
    // The order isn't alphabetical, so this also depends on Json keeping the order of insertion.
    // Of the 19 fields set above, 18 are stored; timeText is the one left out.
    const std::vector<std::string> expected{
        "chatType",        "cloudId",  "id",       "lastNickName", "message",       "msgTime2",
        "msgType",         "nickName", "recordId", "topping",      "unreadEntries", "nodisturb",
        "joinVerifyCount", "at",       "fp",       "lastUid",      "deleted",       "clearTime2"};
    EXPECT_EQ(keys, expected);
    EXPECT_TRUE(json["topping"].is_string());
    EXPECT_TRUE(json["nodisturb"].is_number_integer());
    EXPECT_FALSE(json.contains("timeText"));

    SessionEntity back = SessionEntity::fromJson(json);
    EXPECT_EQ(back.timeText, MessageDateUtils::timeUtils(QString(), full.msgTime2));
    // full still holds "stale", while back derived its text from the stored msgTime2, so full gets
    // its derived text before the whole records are compared.
    full.refreshTimeText();
    EXPECT_EQ(back, full);

    // An empty record round-trips with its nulls (pin and mute come back as "0" and 0).
    SessionEntity empty;
    // The unset id and chatType are written as null instead of being left out, while deleted is
    // written as a plain false.
    const Json nulls = empty.toJson();
    EXPECT_TRUE(nulls["id"].is_null());
    EXPECT_TRUE(nulls["chatType"].is_null());
    EXPECT_EQ(nulls["deleted"], false);
    SessionEntity emptyBack = SessionEntity::fromJson(nulls);
    EXPECT_FALSE(emptyBack.chatType);
    EXPECT_FALSE(emptyBack.id);
    EXPECT_EQ(emptyBack.topping, "0");
    EXPECT_EQ(emptyBack.nodisturb, 0);
}

} // namespace session_entity_test
