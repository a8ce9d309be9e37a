/*
 * Checks how an account record is read from JSON and written back. Parsing goes through fromJson
 * or fromJsonText, which return an empty optional and fill an error text on failure. While
 * parsing, the friend's remark may replace the nickname, a first letter is derived from the
 * resulting name, and a few keys get defaults; toJson then writes the stored fields in a fixed key
 * order. As a result a round trip is exact only for a record whose remark is empty and whose
 * special keys are already set.
 */
#include <gtest/gtest.h>

#include "app/provider/authed_info.h"

namespace authed_info_test {

namespace {

// The service's keys in the order the record must write them.
const std::vector<std::string> kKeysInOrder = {"accountNumber",
                                               "addMethodCard",
                                               "addMethodGroup",
                                               "addMethodQr",
                                               "allowNicknameSearch",
                                               "allowPhoneSearch",
                                               "automaticReplyContent",
                                               "automaticReplyStatus",
                                               "entering",
                                               "hasPayPwd",
                                               "invitCode",
                                               "latest_login_ip",
                                               "latest_login_time",
                                               "liveStatus",
                                               "lockStatus",
                                               "man",
                                               "maxFriend",
                                               "messageReadStatus",
                                               "messageRoamingDuration",
                                               "messageVibrate",
                                               "multipleDeviceLogin",
                                               "mustVersion4A",
                                               "mustVersionDesc4A",
                                               "nickname",
                                               "online",
                                               "phone",
                                               "publicPersonalLocation",
                                               "realNameAuthenticationFlag",
                                               "register_time",
                                               "token",
                                               "userAvatarFileName",
                                               "userGoodNumber",
                                               "userPsw",
                                               "userType",
                                               "userVip",
                                               "user_mail",
                                               "user_sex",
                                               "user_uid",
                                               "check",
                                               "shopToken",
                                               "whatsUp",
                                               "friendRemark",
                                               "friendMobileNum",
                                               "friendMoreDesc",
                                               "isBlackmail",
                                               "oppositeBlackmail",
                                               "isStar",
                                               "ex1",
                                               "ex10",
                                               "satoken",
                                               "isEmployee",
                                               "birthday",
                                               "age",
                                               "myBackgroundUrl",
                                               "merId",
                                               "shopId",
                                               "headFrameUrl",
                                               "nobilityUrl",
                                               "danUrl",
                                               "bubble",
                                               "vehicle",
                                               "vehicleGif",
                                               "userVipEndTime"};

// Keys that hold booleans. A key found neither here nor in the integer set is filled with text by
// fullRecord.
const std::set<std::string> kFlagKeys = {"hasPayPwd", "man",       "online", "realNameAuthenticationFlag",
                                         "check",     "isEmployee"};
const std::set<std::string> kIntegerKeys = {"liveStatus", "age", "shopId", "bubble"};

// A record where every key holds a value of its kind (distinct per key, so a mix-up shows).
Json fullRecord()
{
    // Keys go in following kKeysInOrder, because the round-trip test compares dumped text and so
    // depends on the order as well as the values.
    Json j = Json::object();
    int n = 0;
    for (const auto &key : kKeysInOrder) {
        ++n;
        // The value comes from the key's position. For example, hasPayPwd is the 10th key and gets
        // true, online is the 25th and gets false, and liveStatus is the 14th and gets 98.
        if (kFlagKeys.count(key))
            j[key] = (n % 2 == 0);
        else if (kIntegerKeys.count(key))
            j[key] = n * 7;
        else
            j[key] = "v_" + key;
    }
    // A non-empty remark would replace the nickname during parsing, and the written record would
    // then differ from the input. Assigning to a key that exists keeps its position.
    j["friendRemark"] = ""; // keep the own nickname as display name
    j["nickname"] = "Bob";
    j["isStar"] = "1";
    return j;
}

std::optional<AuthedInfo> parse(const std::string &text, QString *error = nullptr)
{
    // Json::parse throws on malformed text, so callers must pass valid JSON. Broken text is tested
    // through fromJsonText instead.
    return AuthedInfo::fromJson(Json::parse(text), error);
}

} // namespace

TEST(AuthedInfoTest, NewRecordWritesAll63KeysInOrderAsNull)
{
    // Nothing has been parsed, so even isStar, check and bubble are null here; their defaults are
    // only filled in by fromJson.
    const Json j = AuthedInfo().toJson();
    ASSERT_EQ(j.size(), 63u);
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) {
        keys.push_back(it.key());
        EXPECT_TRUE(it.value().is_null()) << it.key();
    }
    EXPECT_EQ(keys, kKeysInOrder);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "check"), 1);
    // The first letter is derived from the name on parsing and is not part of the written record.
    EXPECT_EQ(j.find("firstLetter"), j.end());
}

TEST(AuthedInfoTest, FullRecordRoundTripsWithEveryKind)
{
    const Json in = fullRecord();
    QString error;
    const auto info = AuthedInfo::fromJson(in, &error);
    ASSERT_TRUE(info) << error.toStdString();
    EXPECT_EQ(info->firstLetter, "B");
    EXPECT_EQ(info->toJson(), in);
    // Comparing the text as well catches keys that hold the right values but were written in
    // another order.
    EXPECT_EQ(info->toJson().dump(), in.dump()); // same order too

    // Through text and back: the record is unchanged.
    const auto again = AuthedInfo::fromJsonText(info->toJsonText());
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *info);
}

TEST(AuthedInfoTest, RemarkIsTheDisplayName)
{
    // A remark that is missing, null, empty or the literal text "null" falls back to the nickname;
    // any other remark wins. The letter is the upper-case initial of the chosen name, so "zed"
    // gives "Z" and 李四 gives "L" from its pinyin reading. Digits, punctuation and an empty name
    // give "#".
    struct Case {
        const char *json;
        QString nickname;
        QString letter;
    } cases[] = {
        {R"({"user_uid":"7","nickname":"zed","friendRemark":"Alice"})", "Alice", "A"},
        {R"({"user_uid":"7","nickname":"zed","friendRemark":""})", "zed", "Z"},
        {R"({"user_uid":"7","nickname":"zed","friendRemark":"null"})", "zed", "Z"},
        {R"({"user_uid":"7","nickname":"zed","friendRemark":null})", "zed", "Z"},
        {R"({"user_uid":"7","nickname":"zed"})", "zed", "Z"},
        {R"({"user_uid":"7","friendRemark":"李四"})", "李四", "L"},
        {R"({"user_uid":"7","nickname":"9lives"})", "9lives", "#"},
        {R"({"user_uid":"7","nickname":"!bang"})", "!bang", "#"},
        {R"({"user_uid":"7","nickname":""})", "", "#"},
    };
    for (const auto &c : cases) {
        // Adds the input to each failure message, since all cases share the same assertion lines.
        SCOPED_TRACE(c.json);
        QString error;
        const auto info = parse(c.json, &error);
        ASSERT_TRUE(info) << error.toStdString();
        EXPECT_EQ(info->nickname, c.nickname);
        EXPECT_EQ(info->firstLetter, c.letter);
    }

    const auto withRemark = parse(R"({"user_uid":"7","nickname":"zed","friendRemark":"Alice"})");
    const Json out = withRemark->toJson();
    // The remark has overwritten the stored nickname, so "zed" is gone from the output and cannot
    // be recovered from it.
    EXPECT_EQ(out["nickname"], "Alice");
    EXPECT_EQ(out["friendRemark"], "Alice");
    // The key was absent from the input, and its default is the four-letter text "null", not an
    // empty optional.
    EXPECT_EQ(withRemark->isStar, "null");
}

TEST(AuthedInfoTest, KeysWithTheirOwnRules)
{
    // isStar accepts a value of any kind listed here and keeps its text, so 1 becomes "1" and an
    // object becomes its compact JSON. A missing or null key gives "null" for isStar, false for
    // check and -1 for bubble. A bubble of 0 is a real value and stays apart from that -1.
    struct Case {
        const char *json;
        std::optional<QString> isStar;
        std::optional<bool> check;
        std::optional<std::int64_t> bubble;
    } cases[] = {
        {R"({"nickname":"a"})", "null", false, -1},
        {R"({"nickname":"a","isStar":null,"check":null,"bubble":null})", "null", false, -1},
        {R"({"nickname":"a","isStar":1,"check":true,"bubble":4})", "1", true, 4},
        {R"({"nickname":"a","isStar":"0","check":false,"bubble":0})", "0", false, 0},
        {R"({"nickname":"a","isStar":true})", "true", false, -1},
        {R"({"nickname":"a","isStar":false})", "false", false, -1},
        {R"({"nickname":"a","isStar":2.5})", "2.5", false, -1},
        {R"({"nickname":"a","isStar":{"x":1}})", R"({"x":1})", false, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        const auto info = parse(c.json);
        ASSERT_TRUE(info);
        // The expected values are optionals too, so a field left unset would fail here instead of
        // passing as a default.
        EXPECT_EQ(info->isStar, c.isStar);
        EXPECT_EQ(info->check, c.check);
        EXPECT_EQ(info->bubble, c.bubble);
    }
}

TEST(AuthedInfoTest, AbsentSpecialsComeBackWithTheirDefaultsAfterRoundTrip)
{
    // Filled by hand and not by parsing, so firstLetter and the special keys have not been worked
    // out yet, and toJson writes the unset ones as null.
    AuthedInfo info;
    info.nickname = "Ann";
    info.user_uid = "42";
    const auto back = AuthedInfo::fromJson(info.toJson());
    ASSERT_TRUE(back);
    // The nulls just written come back as defaults, so the parsed record is not equal to the one
    // it came from.
    EXPECT_EQ(back->isStar, "null");
    EXPECT_EQ(back->check, false);
    EXPECT_EQ(back->bubble, -1);
    EXPECT_EQ(back->firstLetter, "A");
    EXPECT_EQ(back->user_uid, "42");
    // An ordinary key gets no default: null stays unset.
    EXPECT_FALSE(back->token.has_value());
}

TEST(AuthedInfoTest, ValueOfAnotherKindFailsTheParse)
{
    // Values are not converted between kinds: 1 is not a boolean, "3" is not an integer, 20.5 is
    // not rounded, and a number is not accepted as text. The last three cases have the right kinds
    // but leave no usable name, because an empty remark cannot stand in for a missing or null
    // nickname. isStar is absent from the table because it takes other kinds as text.
    struct Case {
        const char *json;
        const char *key; // named by the error
    } cases[] = {
        {R"({"nickname":"a","maxFriend":500})", "maxFriend"},
        {R"({"nickname":"a","hasPayPwd":1})", "hasPayPwd"},
        {R"({"nickname":"a","online":"true"})", "online"},
        {R"({"nickname":"a","liveStatus":"3"})", "liveStatus"},
        {R"({"nickname":"a","age":20.5})", "age"},
        {R"({"nickname":"a","shopId":true})", "shopId"},
        {R"({"nickname":"a","user_uid":12345})", "user_uid"},
        {R"({"nickname":"a","token":{"t":1}})", "token"},
        {R"({"nickname":"a","phone":["1"]})", "phone"},
        {R"({"nickname":"a","check":"true"})", "check"},
        {R"({"nickname":"a","check":1})", "check"},
        {R"({"nickname":"a","bubble":"3"})", "bubble"},
        {R"({"nickname":"a","bubble":1.5})", "bubble"},
        {R"({"nickname":7})", "nickname"},
        {R"({"nickname":"a","friendRemark":5})", "friendRemark"},
        {R"({"user_uid":"1"})", "nickname"},
        {R"({"user_uid":"1","nickname":null})", "nickname"},
        {R"({"user_uid":"1","nickname":null,"friendRemark":""})", "nickname"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        QString error;
        EXPECT_FALSE(parse(c.json, &error));
        // The message must name the offending key, so a parse that fails for some other reason
        // does not pass unnoticed.
        EXPECT_TRUE(error.contains(QLatin1String(c.key))) << error.toStdString();
    }
}

TEST(AuthedInfoTest, RemarkWithoutNicknameSucceeds)
{
    // The nickname is required only when no remark can replace it. Here "Zoe" fills the gap, while
    // the same record with an empty remark would fail.
    const auto info = parse(R"({"user_uid":"1","friendRemark":"Zoe"})");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->nickname, "Zoe");
}

TEST(AuthedInfoTest, NonObjectsAndBadTextFail)
{
    // The first four texts are valid JSON but not objects; the last two, including the empty one,
    // are not JSON at all. Both groups must come back as an empty result with an error text, since
    // an escaping exception would fail the test.
    for (const char *text : {"[]", "\"x\"", "12", "null", "{bad", ""}) {
        SCOPED_TRACE(text);
        QString error;
        EXPECT_FALSE(AuthedInfo::fromJsonText(QString::fromUtf8(text), &error));
        EXPECT_FALSE(error.isEmpty());
    }
}

} // namespace authed_info_test
