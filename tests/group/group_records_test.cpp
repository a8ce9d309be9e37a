/*
 * Pins down how the group records are read from JSON and written back: which fields accept several
 * forms, which refuse a value of another kind, and the exact keys and order that are written.
 * Small JSON texts go through parsed() and fromJson(), and the result is checked field by field or
 * as dumped text. A missing value has two forms that are easy to mix up: some fields hold the text
 * "null", others write a JSON null.
 */
#include <gtest/gtest.h>

#include <QVariant>

#include "app/views/chat/entity/chat_json_error.h"
#include "app/views/contact/entity/apply_group_entity.h"
#include "app/views/contact/entity/create_group_entity.h"
#include "app/views/contact/entity/group_info_entity.h"
#include "app/views/contact/entity/group_member_info_entity.h"
#include "app/views/contact/entity/operate_group_entity.h"
#include "tests/support/group_record_keys.h"

namespace group_records_test {

namespace {

// A text that does not parse is reported as a failure of the test, and a JSON null is returned in
// its place, so an empty optional is never dereferenced.
Json parsed(const char *text)
{
    auto json = json_util::parse(QByteArray(text));
    EXPECT_TRUE(json.has_value()) << text;
    return json.value_or(Json());
}

} // namespace

TEST(GroupInfoRecord, CountsGoodNumberAndAdminMarkReadAsTheirTextForms)
{
    struct Case {
        const char *json;
        const char *count;
        const char *maxCount;
        bool goodNumber;
        const char *isAdmin;
    };
    // A missing count reads as the text "null", and 12 and "500" both become text. The good-number
    // flag accepts true, 1, "1" and "true" in either case. When both admin keys are present
    // isAdmin wins, so is_admin 1 with isAdmin "0" gives "0".
    const Case cases[] = {
        {R"({"g_id":"1"})", "null", "null", false, "0"},
        {R"({"g_member_count":12,"max_member_count":"500"})", "12", "500", false, "0"},
        {R"({"beautifulAccount":"TRUE"})", "null", "null", true, "0"},
        {R"({"beautifulAccount":"true"})", "null", "null", true, "0"},
        {R"({"beautifulAccount":"1"})", "null", "null", true, "0"},
        {R"({"beautifulAccount":1})", "null", "null", true, "0"},
        {R"({"beautifulAccount":true})", "null", "null", true, "0"},
        {R"({"beautifulAccount":"0"})", "null", "null", false, "0"},
        {R"({"beautifulAccount":0})", "null", "null", false, "0"},
        {R"({"beautifulAccount":false})", "null", "null", false, "0"},
        {R"({"is_admin":1})", "null", "null", false, "1"},
        {R"({"is_admin":1,"isAdmin":"0"})", "null", "null", false, "0"},
        {R"({"isAdmin":"1"})", "null", "null", false, "1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        const auto group = GroupInfoEntity::fromJson(parsed(c.json));
        ASSERT_TRUE(group.has_value());
        EXPECT_EQ(group->g_member_count, QString::fromLatin1(c.count));
        EXPECT_EQ(group->max_member_count, QString::fromLatin1(c.maxCount));
        EXPECT_EQ(group->beautifulAccount, c.goodNumber);
        EXPECT_EQ(group->isAdmin, QString::fromLatin1(c.isAdmin));
    }
}

// Follows one record from reading to writing and back, then compares it with a record that was
// never read from JSON.
TEST(GroupInfoRecord, WriterEmitsEveryKeyInWireOrderWithNulls)
{
    const auto group = GroupInfoEntity::fromJson(parsed(
        R"({"g_name":"读书会","g_id":"77","nickname_ingroup":"小A","worldChat":true,"g_member_count":3})"));
    ASSERT_TRUE(group.has_value());
    EXPECT_EQ(group->nicknameInGroup(), QStringLiteral("小A"));
    const Json written = group->toJson();
    // Compares the list of keys in order, so a new, missing or moved key fails here.
    EXPECT_EQ(jsonKeysOf(written), kGroupRecordKeys);
    // The number 3 comes back as the text "3" and the missing maximum as the text "null", whereas
    // the missing notice below is a real JSON null.
    EXPECT_EQ(written["g_member_count"], "3");
    EXPECT_EQ(written["max_member_count"], "null");
    EXPECT_EQ(written["isAdmin"], "0");
    EXPECT_TRUE(written["g_notice"].is_null());
    EXPECT_EQ(written["worldChat"], true);
    // What is written reads back as the same record.
    EXPECT_EQ(GroupInfoEntity::fromJson(written), group);

    // An empty record (a lookup that found nothing) writes nulls everywhere but the flag.
    const Json empty = GroupInfoEntity().toJson();
    // Here the count is a JSON null and not the text "null", because the text form arises on
    // reading and this record was only constructed.
    EXPECT_TRUE(empty["g_member_count"].is_null());
    EXPECT_TRUE(empty["isAdmin"].is_null());
    EXPECT_EQ(empty["beautifulAccount"], false);
}

// Each text is valid JSON, so parsed() accepts it and the refusal comes from the record. The last
// two are not objects at all.
TEST(GroupInfoRecord, AValueOfAnotherKindMakesTheRecordUnreadable)
{
    for (const char *bad : {R"({"g_name":5})", R"({"g_id":77})", R"({"worldChat":"yes"})",
                            R"({"g_status":1})", R"([1])", R"("text")"}) {
        SCOPED_TRACE(bad);
        QString error;
        // fromJson() reports the failure through an empty result and the error text, while read()
        // throws for the same input.
        EXPECT_FALSE(GroupInfoEntity::fromJson(parsed(bad), &error).has_value());
        EXPECT_FALSE(error.isEmpty());
        EXPECT_THROW(GroupInfoEntity::read(parsed(bad)), ChatJsonError);
    }
}

// Pages take a group as a QVariant argument and return one as their result, so the type has to
// survive the wrapping.
TEST(GroupInfoRecord, TravelsInAQVariant)
{
    GroupInfoEntity group;
    group.g_id = QStringLiteral("9");
    const QVariant wrapped = QVariant::fromValue(group);
    ASSERT_TRUE(wrapped.canConvert<GroupInfoEntity>());
    EXPECT_EQ(wrapped.value<GroupInfoEntity>().g_id, QStringLiteral("9"));
}

TEST(GroupMemberRecord, AdminMarkIndexLetterAndWriter)
{
    struct Case {
        const char *json;
        int isAdmin;
        const char *letter;
    };
    // The letter is the upper-case initial, taken from the pinyin for a Chinese name (张 gives Z).
    // A digit, a symbol or no name gives "#". The admin mark is a number and not a flag: "2" stays
    // 2, and true reads 0.
    const Case cases[] = {
        {R"({"user_uid":"1","nickname":"张三","isAdmin":"1"})", 1, "Z"},
        {R"({"nickname":"bob","isAdmin":"0"})", 0, "B"},
        {R"({"nickname":"3号","isAdmin":"2"})", 2, "#"},
        {R"({"nickname":"@x"})", 0, "#"},
        {R"({"isAdmin":1})", 1, "#"},
        // One odd member must not empty the list: a text that is no decimal integer reads 0.
        {R"({"nickname":"Al","isAdmin":"yes"})", 0, "A"},
        {R"({"nickname":"Al","isAdmin":""})", 0, "A"},
        {R"({"nickname":"Al","isAdmin":true})", 0, "A"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        const auto member = GroupMemberInfoEntity::fromJson(parsed(c.json));
        ASSERT_TRUE(member.has_value());
        EXPECT_EQ(member->isAdmin, c.isAdmin);
        EXPECT_EQ(member->indexLetter, QString::fromUtf8(c.letter));
    }

    const auto member = GroupMemberInfoEntity::fromJson(parsed(
        R"({"msgTimeEnd":99,"prohibitMsg":"1","isAdmin":"1","userAvatarFileName":"a.png","nickname":"N","g_id":"7","user_uid":"u"})"));
    ASSERT_TRUE(member.has_value());
    // The input keys are in another order, so the dump shows the writer's own. The mark read as
    // the text "1" is written as the number 1.
    const Json written = member->toJson();
    EXPECT_EQ(
        json_util::dump(written),
        R"({"user_uid":"u","g_id":"7","nickname":"N","userAvatarFileName":"a.png","isAdmin":1,"prohibitMsg":"1","msgTimeEnd":99})");
    // msgTimeEnd missing or null reads 0.
    EXPECT_EQ(GroupMemberInfoEntity::fromJson(parsed(R"({"msgTimeEnd":null})"))->msgTimeEnd, 0);
    EXPECT_EQ(GroupMemberInfoEntity::fromJson(parsed(R"({})"))->toJson()["msgTimeEnd"], 0);
}

TEST(GroupMemberRecord, AValueOfAnotherKindMakesTheMemberUnreadable)
{
    // These fields are strict, unlike isAdmin: the text "5" is refused for msgTimeEnd, although a
    // null there reads 0. A JSON null in place of the whole member is refused too.
    for (const char *bad : {R"({"user_uid":1001})", R"({"nickname":["x"]})", R"({"prohibitMsg":1})",
                            R"({"msgTimeEnd":"5"})", R"(null)"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(GroupMemberInfoEntity::fromJson(parsed(bad)).has_value());
    }
}

TEST(ApplyGroupRecord, TextFormsAndWriterOrder)
{
    const auto request = ApplyGroupEntity::fromJson(parsed(
        R"({"status":2,"beDesc":"同事","beTimestamp":1700000000,"avatar":{"u":"x.png"},"nickname":"A","beNickname":"B","beUserUid":"2002","userUid":1001,"groupId":"77","id":5})"));
    ASSERT_TRUE(request.has_value());
    // The uid came as the number 1001 and is kept as text, as is the timestamp. The id and the
    // status stay numbers, and the avatar object is passed through unchanged.
    EXPECT_EQ(request->userUid, QStringLiteral("1001"));
    EXPECT_EQ(request->beUserUid, QStringLiteral("2002"));
    EXPECT_EQ(request->beTimestamp, QStringLiteral("1700000000"));
    EXPECT_EQ(
        json_util::dump(request->toJson()),
        R"({"id":5,"groupId":"77","userUid":"1001","beUserUid":"2002","beNickname":"B","nickname":"A","avatar":{"u":"x.png"},"beTimestamp":"1700000000","beDesc":"同事","status":2})");

    const auto sparse = ApplyGroupEntity::fromJson(parsed(R"({})"));
    ASSERT_TRUE(sparse.has_value());
    // A missing uid becomes the text "null", while the missing avatar is written as a JSON null.
    EXPECT_EQ(sparse->userUid, QStringLiteral("null"));
    EXPECT_TRUE(sparse->toJson()["avatar"].is_null());

    // The group id must be text even though a uid may be a number, and the id and status must not
    // be text.
    for (const char *bad : {R"({"id":"5"})", R"({"status":"2"})", R"({"groupId":77})"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ApplyGroupEntity::fromJson(parsed(bad)).has_value());
    }
}

TEST(PickedPersonRecords, WireKeysAndDebugTexts)
{
    // The fields are filled by position, nickname first. The JSON key is user_uid, but the debug
    // text calls the same value userId.
    const CreateGroupEntity picked{QStringLiteral("所有人"), QStringLiteral("-1")};
    EXPECT_EQ(json_util::dump(picked.toJson()), R"({"nickname":"所有人","user_uid":"-1"})");
    EXPECT_EQ(picked.toString(), QStringLiteral("CreateGroupEntity{nickname: 所有人, userId: -1}"));

    // This record writes the name as userName, while its debug text says nickName. Its JSON keys
    // also differ from those of CreateGroupEntity, so the two cannot stand in for each other.
    const OperateGroupEntity person{QStringLiteral("B"), QStringLiteral("b1")};
    EXPECT_EQ(json_util::dump(person.toJson()), R"({"userName":"B","userId":"b1"})");
    EXPECT_EQ(person.toString(), QStringLiteral("OperateGroupEntity{nickName: B, userId: b1}"));
}

} // namespace group_records_test
