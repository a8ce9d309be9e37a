// The login reply's records: what a reply may carry, what is a type error, and how they are written back.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/views/auth/entity/login_entity.h"
#include "app/views/auth/entity/update_info.h"
#include "tests/auth/api_login_test_support.h"

namespace api_login_records_test {

namespace {

// Parses JSON text that a test takes to be valid. Text that does not parse fails the running test
// and is printed, but the test goes on with a default Json, so callers need no check of their own.
Json parsed(const char *text)
{
    auto json = json_util::parse(QString::fromUtf8(text));
    EXPECT_TRUE(json.has_value()) << text;
    return json.value_or(Json());
}

} // namespace

// Each row hands one shape of reply data to LoginEntity::fromJson. A member is set only when it is
// a string that itself holds a JSON object; null and absent both read as not set, and anything
// else refuses the whole record.
TEST(LoginEntityRecord, MembersAreJsonTextsAndAnythingElsePresentIsATypeError)
{
    const Json user = auth_test::userRecord(QStringLiteral("42"), QStringLiteral("tok-SECRET"));
    // Dumped to text on purpose: placing `user` itself in the data would make it a nested object,
    // which a later row shows to be refused.
    const std::string userText = json_util::dump(user).toStdString();
    const std::string updateText =
        R"({"latestClientApkFileSize":1024,"latestClientApkVersionCode":"219","needUpdate":false})";

    // hasUpdate and hasAuthed count only in rows where ok is true; the refused rows leave the loop
    // before they are read.
    struct Case {
        const char *name;
        Json data;
        bool ok;
        bool hasUpdate;
        bool hasAuthed;
    };
    // The refused rows go inwards layer by layer: a member of the wrong type, a text that does not
    // parse, a text that parses to something other than an object, and an object with a mistyped
    // value. The text "null" is refused although a real null is accepted.
    const Case cases[] = {
        {"both members as texts", Json{{"update_info", updateText}, {"authed_info", userText}}, true, true,
         true},
        {"both null", Json{{"update_info", nullptr}, {"authed_info", nullptr}}, true, false, false},
        {"both absent", Json::object(), true, false, false},
        {"only the user", Json{{"authed_info", userText}}, true, false, true},
        {"user as a nested object", Json{{"authed_info", user}}, false, false, false},
        {"user as a number", Json{{"authed_info", 42}}, false, false, false},
        {"user as a flag", Json{{"authed_info", true}}, false, false, false},
        {"user text that is not JSON", Json{{"authed_info", "{tok-SECRET"}}, false, false, false},
        {"user text of a list", Json{{"authed_info", "[1,2]"}}, false, false, false},
        {"user text of null", Json{{"authed_info", "null"}}, false, false, false},
        {"user record with a mistyped token",
         Json{{"authed_info", R"({"user_uid":"42","nickname":"N","token":7})"}}, false, false, false},
        {"update hint as a nested object", Json{{"update_info", parsed(updateText.c_str())}}, false, false,
         false},
        {"update hint with a mistyped flag", Json{{"update_info", R"({"needUpdate":"yes"})"}}, false, false,
         false},
        {"data that is a list", Json::array({userText}), false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each row, so a reason left by an earlier row cannot satisfy the check that
        // one was given.
        QString error;
        const auto entity = LoginEntity::fromJson(c.data, &error);
        // An ASSERT, because the lines below dereference the entity: a mismatch ends the test
        // here.
        ASSERT_EQ(entity.has_value(), c.ok) << error.toStdString();
        if (!c.ok) {
            EXPECT_FALSE(error.isEmpty());
            // The reason names the member, never its content: the record holds credentials.
            EXPECT_FALSE(error.contains(QStringLiteral("tok-SECRET"))) << error.toStdString();
            continue;
        }
        EXPECT_EQ(entity->update_info.has_value(), c.hasUpdate);
        EXPECT_EQ(entity->authed_info.has_value(), c.hasAuthed);
        if (c.hasAuthed) {
            EXPECT_EQ(entity->authed_info->user_uid, QStringLiteral("42"));
            EXPECT_EQ(entity->authed_info->token, QStringLiteral("tok-SECRET"));
            // userRecord derives this from the uid: "cred-" + "42".
            EXPECT_EQ(entity->authed_info->userPsw, QStringLiteral("cred-42"));
        }
        if (c.hasUpdate) {
            EXPECT_EQ(entity->update_info->latestClientApkFileSize, 1024);
            EXPECT_EQ(entity->update_info->latestClientApkVersionCode, QStringLiteral("219"));
            EXPECT_EQ(entity->update_info->needUpdate, false);
        }
    }
}

// LoginEntity::toJson leaves unset members out and nests the set ones as objects, while fromJson
// wants texts. Its output therefore has to be converted before it can be read back.
TEST(LoginEntityRecord, ToJsonNestsTheSetMembersAsObjects)
{
    LoginEntity entity;
    EXPECT_EQ(json_util::dump(entity.toJson()), QStringLiteral("{}"));

    entity.authed_info = auth_test::authed(auth_test::userRecord(QStringLiteral("7"), QStringLiteral("t")));
    Json json = entity.toJson();
    // Checked before the lookup, since operator[] on a non-const Json would add a missing key.
    ASSERT_EQ(json.size(), 1u);
    ASSERT_TRUE(json["authed_info"].is_object());
    EXPECT_EQ(json["authed_info"], entity.authed_info->toJson());

    entity.update_info = UpdateInfo{};
    entity.update_info->needUpdate = true;
    json = entity.toJson();
    // authed_info was set first, yet update_info comes first here: toJson writes in its own fixed
    // order. UpdateInfo, unlike LoginEntity, writes null for values that are not set.
    EXPECT_EQ(json_util::dump(json.begin().value()),
              QStringLiteral(
                  R"({"latestClientApkFileSize":null,"latestClientApkVersionCode":null,"needUpdate":true})"));
    EXPECT_EQ(json.begin().key(), "update_info");

    // What toJson wrote, turned back into texts, reads as the same record.
    Json asTexts = Json::object();
    for (auto it = json.begin(); it != json.end(); ++it)
        asTexts[it.key()] = json_util::dump(it.value()).toStdString();
    const auto again = LoginEntity::fromJson(asTexts);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->authed_info, entity.authed_info);
    // Holds only if the nulls written for the two unset values read back as unset.
    EXPECT_EQ(again->update_info, entity.update_info);
}

// UpdateInfo::fromJson takes the object itself, not a text. Null and absent values pass, and
// nothing is converted: "5" is no size, 5.5 is not rounded, 2 is no version text and 1 is no flag.
TEST(UpdateInfoRecord, EachValueIsTypeChecked)
{
    struct Case {
        const char *json;
        bool ok;
    };
    const Case cases[] = {
        {R"({})", true},
        {R"({"latestClientApkFileSize":null,"latestClientApkVersionCode":null,"needUpdate":null})", true},
        {R"({"latestClientApkFileSize":5,"latestClientApkVersionCode":"2","needUpdate":true})", true},
        {R"({"latestClientApkFileSize":"5"})", false},
        {R"({"latestClientApkFileSize":5.5})", false},
        {R"({"latestClientApkVersionCode":2})", false},
        {R"({"needUpdate":1})", false},
        {R"([])", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        QString error;
        const auto info = UpdateInfo::fromJson(parsed(c.json), &error);
        EXPECT_EQ(info.has_value(), c.ok) << error.toStdString();
    }
    // The keys come in another order and the version code is left out; the output still has the
    // fixed order, with null for the gap.
    const auto info = UpdateInfo::fromJson(parsed(R"({"needUpdate":true,"latestClientApkFileSize":5})"));
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(json_util::dump(info->toJson()),
              QStringLiteral(
                  R"({"latestClientApkFileSize":5,"latestClientApkVersionCode":null,"needUpdate":true})"));
}

// The build number is what follows the plus sign, with outer spaces removed: "1.0.0+7 " gives "7".
// Without a plus sign, or with nothing after it, the result is empty and not an error.
TEST(LoginClientVersion, IsTheBuildNumberOfThePackageVersion)
{
    const std::pair<const char *, const char *> cases[] = {
        {"2.0.8+219", "219"}, {"2.0.8", ""}, {"2.0.8+", ""}, {"", ""}, {"1.0.0+7 ", "7"},
    };
    for (const auto &[version, build] : cases)
        EXPECT_EQ(ApiLogin::buildNumber(QString::fromLatin1(version)), QString::fromLatin1(build)) << version;
}

} // namespace api_login_records_test
