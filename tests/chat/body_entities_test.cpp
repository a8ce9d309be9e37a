/*
 * Checks how the chat message bodies are read from JSON and written back. Most tests are tables of
 * JSON text: a row is parsed, read by an entity's fromJson and then compared as exact text after
 * toJson, or expected to fail with a reason that names the offending key. Further tests cover the
 * fields with rules of their own, the bodies that are only written, and a history page read
 * through BaseResponse. Since the comparisons are textual, they pin down key order and the choice
 * between null, an empty list and a key left out.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/http/base_response.h"
#include "app/views/chat/entity/at_msg_entity.h"
#include "app/views/chat/entity/card_msg_entity.h"
#include "app/views/chat/entity/file_msg_entity.h"
#include "app/views/chat/entity/forward_msg_entity.h"
#include "app/views/chat/entity/forward_select_entity.h"
#include "app/views/chat/entity/operate_group_member_entity.h"
#include "app/views/chat/entity/quit_group_entity.h"
#include "app/views/chat/entity/read_state_entity.h"
#include "app/views/chat/entity/records_msg_entity.h"
#include "app/views/chat/entity/reply_entity.h"
#include "app/views/chat/entity/revoke_msg_entity.h"
#include "app/views/chat/entity/system_notice_msg_entity.h"
#include "app/views/chat/entity/video_msg_entity.h"
#include "app/views/chat/entity/voice_msg_entity.h"
#include "tests/chat/chat_model_fixture.h"

namespace body_entities_test {

using namespace chat_model_test;

namespace {

using RoundTrip = std::function<Json(const Json &)>;

// Hides the entity type behind one function signature, so that bodies of unrelated classes can
// share a single table.
template <class Entity> RoundTrip roundTrip()
{
    return [](const Json &in) { return Entity::fromJson(in).toJson(); };
}

struct Body {
    const char *name;
    RoundTrip read;
    const char *full;  // every key with a value, in the wire order
    const char *empty; // what a body read from {} writes
};

// A full text must name every key its entity writes, as a key missing here would still be written
// and break the match. The empty texts are not all plain nulls: a mention writes an empty userIds
// list, a file writes the text "null" for fileLength, and a revoke writes false for systemRevoke.
// A forward leaves out message, a group event leaves out members, and a history page writes just
// {}.
const Body kBodies[] = {
    {"reply", roundTrip<ReplyEntity>(), R"({"reply":"原文","msg":"回复","replyName":"阿明","replyType":1})",
     R"({"reply":null,"msg":null,"replyName":null,"replyType":null})"},
    {"mention", roundTrip<AtMsgEntity>(), R"({"content":"@阿明 你好","userIds":["u1","u2"],"isAll":0})",
     R"({"content":null,"userIds":[],"isAll":null})"},
    {"card", roundTrip<CardMsgEntity>(), R"({"userId":"u5","nickName":"小红"})",
     R"({"userId":null,"nickName":null})"},
    {"file", roundTrip<FileMsgEntity>(),
     R"({"fileName":"a.pdf","fileLength":"1024","fileUrl":"http://x/a.pdf","md5":"abc"})",
     R"({"fileName":null,"fileLength":"null","fileUrl":null,"md5":null})"},
    {"video", roundTrip<VideoMsgEntity>(),
     R"({"videoUrl":"http://x/v.mp4","videoUrlCover":"http://x/c.jpg"})",
     R"({"videoUrl":null,"videoUrlCover":null})"},
    {"voice", roundTrip<VoiceMsgEntity>(), R"({"voiceUrl":"http://x/v.aac","voiceDuration":12})",
     R"({"voiceUrl":null,"voiceDuration":null})"},
    {"system notice", roundTrip<SystemNoticeMsgEntity>(),
     R"({"id":3,"title":"标题","introduce":"简介","time":1709600000000,"content":"正文","url":"http://x",)"
     R"("createTime":"2024-03-05"})",
     R"({"id":null,"title":null,"introduce":null,"time":null,"content":null,"url":null,"createTime":null})"},
    {"revoke", roundTrip<RevokeMsgEntity>(),
     R"({"identity":1,"operatorUserId":"u1","operatorName":"群主","operatorMsgType":0,"operatorContent":"hi",)"
     R"("operatorMsgSendUserId":"u2","operatorMsgSendName":"阿明","operatorFp":"fp-3","chatType":2,"gId":"g9",)"
     R"("systemRevoke":true,"reason":"违规"})",
     R"({"identity":null,"operatorUserId":null,"operatorName":null,"operatorMsgType":null,"operatorContent":null,)"
     R"("operatorMsgSendUserId":null,"operatorMsgSendName":null,"operatorFp":null,"chatType":null,"gId":null,)"
     R"("systemRevoke":false,"reason":null})"},
    {"forward", roundTrip<ForwardMsgEntity>(),
     R"({"type":2,"fromName":"我","toName":"群聊","chatType":2,"message":[{"bubble":null,"chatType":2,"date":5,)"
     R"("destUid":null,"fingerPrintOfProtocal":"fp","id":null,"msgType":0,"readState":null,"sendStatus":null,)"
     R"("senderDisplayName":"阿明","senderId":"u2","showTopTime":null,"text":"hi","time":null,"whiser":null,)"
     R"("check":false,"fingerPrintOfParent":null,"gId":null,"localVideoPath":null,"localVideoCoverPath":null,)"
     R"("localImagePath":null,"uploadProgress":null}]})",
     R"({"type":null,"fromName":null,"toName":null,"chatType":null})"},
    {"history page", roundTrip<RecordsMsgEntity>(),
     R"({"records":[{"bubble":-1,"chatType":0,"date":9,"destUid":"u2","fingerPrintOfProtocal":"fp","id":4,)"
     R"("msgType":1,"readState":0,"sendStatus":null,"senderDisplayName":null,"senderId":"u1","showTopTime":null,)"
     R"("text":"http://x/i.jpg","time":null,"whiser":null,"check":false,"fingerPrintOfParent":null,"gId":null,)"
     R"("localVideoPath":null,"localVideoCoverPath":null,"localImagePath":null,"uploadProgress":null}]})",
     R"({})"},
    {"group event", roundTrip<OperateGroupMemberEntity>(),
     R"({"userId":"u0","nickname":"群主","isAdmin":1,"isOwner":1,"groupId":"g9","cGroup":8,"groupName":"同学群",)"
     R"("members":[{"user_uid":"u1","nickname":"阿明","isAdmin":"0"},{"user_uid":"u2","nickname":null,"isAdmin":null}]})",
     R"({"userId":null,"nickname":null,"isAdmin":null,"isOwner":null,"groupId":null,"cGroup":null,"groupName":null})"},
    {"member quit", roundTrip<QuitGroupEntity>(), R"({"userId":"u1","nickname":"阿明"})",
     R"({"userId":null,"nickname":null})"},
};

} // namespace

// Reads each body three ways: complete, from an empty object, and with its keys turned round. The
// last shows that the written order comes from the entity and not from the input.
TEST(BodyEntitiesJson, RoundTripKeepsKeyOrderAndEmptyBodiesWriteTheirNulls)
{
    for (const Body &b : kBodies) {
        SCOPED_TRACE(b.name);
        EXPECT_EQ(text(b.read(json(b.full))), b.full);
        EXPECT_EQ(text(b.read(json("{}"))), b.empty);
        // Keys in reverse order come back in the wire order.
        const Json full = json(b.full);
        // Builds the reversal by putting each key in front of those gathered so far: a, b, c grows
        // as {a}, {b,a}, {c,b,a}. It relies on Json keeping insertion order. Only the top level is
        // turned round; nested records keep their own order.
        Json reversed = Json::object();
        for (auto it = full.items().begin(); it != full.items().end(); ++it) {
            Json next = Json::object();
            next[it.key()] = it.value();
            next.update(reversed);
            reversed = std::move(next);
        }
        EXPECT_EQ(text(b.read(reversed)), b.full);
    }
}

// Reading is strict about kinds: a number sent as text, or text sent as a number, is refused and
// not converted. The fields that do accept other kinds, fileLength and systemRevoke, have their
// own tests below.
TEST(BodyEntitiesJson, AValueOfAnotherKindFailsTheRead)
{
    struct Case {
        const char *body;
        std::function<void(const Json &)> read;
        const char *input;
        const char *key;
    };
    // Gives every reader the same function type, so that the lambdas can sit in one array.
    const auto of = [](auto reader) { return std::function<void(const Json &)>(reader); };
    // The key is the one the reason must mention. A bad element of a plain list is reported under
    // the list, as with userIds for ["u1",2], while a bad field inside a nested record is reported
    // under that field, as with msgType and not message. The history row puts a good record first,
    // to show that later records are checked too.
    const Case cases[] = {
        {"reply", of([](const Json &j) { ReplyEntity::fromJson(j); }), R"({"replyType":"1"})", "replyType"},
        {"reply", of([](const Json &j) { ReplyEntity::fromJson(j); }), R"({"msg":1})", "msg"},
        {"mention", of([](const Json &j) { AtMsgEntity::fromJson(j); }), R"({"userIds":"u1"})", "userIds"},
        {"mention", of([](const Json &j) { AtMsgEntity::fromJson(j); }), R"({"userIds":["u1",2]})",
         "userIds"},
        {"mention", of([](const Json &j) { AtMsgEntity::fromJson(j); }), R"({"isAll":"1"})", "isAll"},
        {"card", of([](const Json &j) { CardMsgEntity::fromJson(j); }), R"({"userId":5})", "userId"},
        {"file", of([](const Json &j) { FileMsgEntity::fromJson(j); }), R"({"md5":false})", "md5"},
        {"video", of([](const Json &j) { VideoMsgEntity::fromJson(j); }), R"({"videoUrlCover":[]})",
         "videoUrlCover"},
        {"voice", of([](const Json &j) { VoiceMsgEntity::fromJson(j); }), R"({"voiceDuration":"12"})",
         "voiceDuration"},
        {"system notice", of([](const Json &j) { SystemNoticeMsgEntity::fromJson(j); }), R"({"time":"x"})",
         "time"},
        {"revoke", of([](const Json &j) { RevokeMsgEntity::fromJson(j); }), R"({"operatorMsgType":"0"})",
         "operatorMsgType"},
        {"revoke", of([](const Json &j) { RevokeMsgEntity::fromJson(j); }), R"({"reason":3})", "reason"},
        {"forward", of([](const Json &j) { ForwardMsgEntity::fromJson(j); }), R"({"message":{}})", "message"},
        {"forward", of([](const Json &j) { ForwardMsgEntity::fromJson(j); }),
         R"({"message":[{"msgType":"0"}]})", "msgType"},
        {"forward", of([](const Json &j) { ForwardMsgEntity::fromJson(j); }), R"({"type":"2"})", "type"},
        {"history page", of([](const Json &j) { RecordsMsgEntity::fromJson(j); }),
         R"({"records":[{"text":"ok"},{"date":"yesterday"}]})", "date"},
        {"group event", of([](const Json &j) { OperateGroupMemberEntity::fromJson(j); }), R"({"cGroup":"0"})",
         "cGroup"},
        {"group event", of([](const Json &j) { OperateGroupMemberEntity::fromJson(j); }),
         R"({"members":[{"user_uid":7}]})", "user_uid"},
        {"member quit", of([](const Json &j) { QuitGroupEntity::fromJson(j); }), R"({"nickname":{}})",
         "nickname"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.body) + " " + c.input);
        // Holds the failure's text, or nothing if the read went through, so the ASSERT has to come
        // before the reason is used.
        const std::optional<QString> reason = readError([&] { c.read(json(c.input)); });
        ASSERT_TRUE(reason.has_value());
        EXPECT_TRUE(reason->contains(QLatin1String(c.key))) << reason->toStdString();
        // Repeated for each row, so every body type in the table is also tried with a list in
        // place of an object.
        EXPECT_TRUE(readError([&] { c.read(json("[]")); }).has_value()) << "a list is not a body";
    }
}

// The length is kept as text whatever arrives: 1024 becomes "1024" and 10.5 becomes "10.5". A
// missing key and a null both give the four letters "null", while an empty text stays empty, so
// code using the length must be ready for text that is no number.
TEST(BodyEntitiesJson, FileLengthIsTheTextFormOfWhateverArrives)
{
    struct Case {
        const char *input;
        const char *length;
    };
    const Case cases[] = {
        {R"({"fileLength":1024})", "1024"},
        {R"({"fileLength":"2048"})", "2048"},
        {R"({})", "null"},
        {R"({"fileLength":null})", "null"},
        {R"({"fileLength":10.5})", "10.5"},
        {R"({"fileLength":""})", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        const FileMsgEntity file = FileMsgEntity::fromJson(json(c.input));
        EXPECT_EQ(file.fileLength, QString::fromUtf8(c.length));
        // Compares against a JSON string, so a length that came in as the number 1024 goes out as
        // "1024" in quotes.
        EXPECT_EQ(file.toJson()["fileLength"], c.length) << "written back as text";
    }
}

// Only the boolean true and the exact lower-case text "true" count. Everything else, such as 1 or
// "True", quietly reads as false and does not fail the read, unlike a wrong kind in the other
// fields of this body.
TEST(BodyEntitiesJson, SystemRevokeOnlyForTheFlagTrueOrTheTextTrue)
{
    struct Case {
        const char *input;
        bool systemRevoke;
    };
    const Case cases[] = {
        {R"({"systemRevoke":true})", true},
        {R"({"systemRevoke":"true"})", true},
        {R"({"systemRevoke":false})", false},
        {R"({"systemRevoke":"false"})", false},
        {R"({"systemRevoke":"True"})", false},
        {R"({"systemRevoke":"yes"})", false},
        {R"({"systemRevoke":1})", false},
        {R"({"systemRevoke":null})", false},
        {R"({})", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(RevokeMsgEntity::fromJson(json(c.input)).systemRevoke, c.systemRevoke);
    }
}

// What is written for userIds depends on isAll. With 1 the list goes out as null even if users
// arrived; with 0 or no flag the list is kept.
TEST(BodyEntitiesJson, MentionOfEveryoneWritesNoUserList)
{
    struct Case {
        const char *input;
        const char *written;
    };
    // The second row also shows that 1.0 is accepted as the flag and written back as 1. In the
    // third and fourth, a missing list and a null one both come back as [].
    const Case cases[] = {
        {R"({"content":"@所有人","userIds":["u1"],"isAll":1})",
         R"({"content":"@所有人","userIds":null,"isAll":1})"},
        {R"({"content":"@所有人","isAll":1.0})", R"({"content":"@所有人","userIds":null,"isAll":1})"},
        {R"({"content":"hi","isAll":0})", R"({"content":"hi","userIds":[],"isAll":0})"},
        {R"({"content":"hi","userIds":null,"isAll":0})", R"({"content":"hi","userIds":[],"isAll":0})"},
        {R"({"content":"hi","userIds":["u2"]})", R"({"content":"hi","userIds":["u2"],"isAll":null})"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(text(AtMsgEntity::fromJson(json(c.input)).toJson()), c.written);
    }
}

// Tells apart the two states of the optional list: absent, where the key is not written at all,
// and present but empty, where it is written as [].
TEST(BodyEntitiesJson, ForwardedRecordsAreReadAsRecordsAndTheListIsLeftOutWhenMissing)
{
    const ForwardMsgEntity merged = ForwardMsgEntity::fromJson(json(
        R"({"type":2,"message":[{"msgType":0,"text":"一","check":true},{"msgType":1,"text":"http://x"}]})"));
    ASSERT_TRUE(merged.message.has_value());
    ASSERT_EQ(merged.message->size(), 2u);
    EXPECT_EQ((*merged.message)[0].text, QStringLiteral("一"));
    // The input said true, yet the record reads as false: check is not taken over from a forwarded
    // record.
    EXPECT_FALSE((*merged.message)[0].check);
    EXPECT_EQ((*merged.message)[1].msgType, 1);
    // Neither record brought a key of its own, so reading must give each a different one.
    EXPECT_NE((*merged.message)[0].itemKey, (*merged.message)[1].itemKey);

    const ForwardMsgEntity oneByOne = ForwardMsgEntity::fromJson(json(R"({"type":1})"));
    EXPECT_FALSE(oneByOne.message.has_value());
    EXPECT_EQ(text(oneByOne.toJson()), R"({"type":1,"fromName":null,"toName":null,"chatType":null})");

    ForwardMsgEntity emptyList;
    // Puts an empty list in place, which is not the same as leaving the optional unset.
    emptyList.message.emplace();
    EXPECT_EQ(text(emptyList.toJson()),
              R"({"type":null,"fromName":null,"toName":null,"chatType":null,"message":[]})");
}

// These bodies are filled in code and never read here. Fields left unset are still written, as
// null.
TEST(BodyEntitiesJson, WriteOnlyBodiesKeepTheirKeyOrder)
{
    ReadStateEntity receipt;
    receipt.groupId = QStringLiteral("g9");
    receipt.fromUid = QStringLiteral("u1");
    receipt.toUid = QStringLiteral("u2");
    EXPECT_EQ(text(receipt.toJson()), R"({"groupId":"g9","fromUid":"u1","toUid":"u2"})");
    EXPECT_EQ(text(ReadStateEntity().toJson()), R"({"groupId":null,"fromUid":null,"toUid":null})");

    ForwardSelectEntity target;
    // The fields are set in another order than they are written, and msgType is left out, so the
    // text shows both the fixed order and the null.
    target.toId = QStringLiteral("g9");
    target.name = QStringLiteral("同学群");
    target.chatType = 2;
    EXPECT_EQ(text(target.toJson()), R"({"toId":"g9","msgType":null,"chatType":2,"name":"同学群"})");
}

// Follows a history page along the route of a service answer: the response's data is turned into
// the entity by a typed read, which reports a failure as a result and not as an exception.
TEST(BodyEntitiesJson, AHistoryPageWithAWrongKindFailsItsTypedRead)
{
    BaseResponse good(200, QStringLiteral("ok"));
    // The second record has no date, which is allowed even in a strict read: a missing key is not
    // a wrong kind.
    good.data = json(R"({"records":[{"fingerPrintOfProtocal":"a","date":2},{"fingerPrintOfProtocal":"b"}]})");
    // The data is set as plain JSON above, so the read is told not to decrypt it.
    const ApiResult<RecordsMsgEntity> page = good.read<RecordsMsgEntity>(ReadMode::strict, Decrypt::no);
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->records.has_value());
    ASSERT_EQ(page->records->size(), 2u);
    EXPECT_EQ((*page->records)[1].fingerPrintOfProtocal, QStringLiteral("b"));

    // The status is still 200, so the failure can only come from the content. One bad field is
    // enough to lose the whole page: the first record is sound, but the number 12 as senderId in
    // the second fails the read.
    BaseResponse bad(200, QStringLiteral("ok"));
    bad.data = json(R"({"records":[{"fingerPrintOfProtocal":"a"},{"senderId":12}]})");
    const ApiResult<RecordsMsgEntity> failed = bad.read<RecordsMsgEntity>(ReadMode::strict, Decrypt::no);
    EXPECT_FALSE(failed);
    EXPECT_EQ(failed.error, ApiReadError::doesNotParse);
    // The detail must name the field, so that a failed page can be traced to its cause.
    EXPECT_TRUE(failed.detail.contains(QLatin1String("senderId"))) << failed.detail.toStdString();
}

} // namespace body_entities_test
