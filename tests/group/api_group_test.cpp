/*
 * Checks what the group operations of ApiGroup put on the wire and what the user sees meanwhile.
 * Most of them are rows of one table, which is built for a signed-in or a signed-out user and run
 * row by row against the development service. The cached group nickname, the avatar upload and a
 * failing transport have tests of their own, because they need prepared state or a reply that is
 * held back. User and group data sit in singletons, so a test has to set the user before it runs
 * any call.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

#include "app/components/loading_overlay.h"
#include "app/views/chat/group/api_group.h"
#include "app/views/chat/group/group_vm.h"
#include "tests/support/api_row_check.h"
#include "tests/support/http_test_support.h"

namespace api_group_test {

namespace {

// How the params travel: the bare uid enciphered, an enciphered JSON object, a plain JSON body, a query.
enum class Form { bareUid, envelope, plainJson, query };

// One expected request. The call is kept as a function and not as a started task, so nothing is
// sent until the row is checked, and rows can be built ahead of the run.
struct Row {
    const char *name;
    std::function<QCoro::Task<BaseResponse>()> call;
    // Relative to the group endpoints; a leading "../" steps out of that folder, as pathOf
    // resolves it.
    const char *path;
    QByteArray method;
    Form form;
    // The deciphered newData, or the plain params, as JSON text (key order and value kinds included).
    QString sent;
    // Whether a toast and, in the next field, a loading overlay are expected. The plain queries
    // for info and members have neither; their refreshing variants turn on the overlay alone.
    bool toast;
    bool overlay;
};

ApiGroup &api()
{
    return ApiGroup::instance();
}

QString groupPath(const char *endpoint)
{
    return QStringLiteral("io-im/api/group/") + QLatin1String(endpoint);
}

// The operations as "u1" (nickname "Ann") or nobody sends them for group "12".
std::vector<Row> rowsFor(bool signedIn)
{
    // The quotes are part of the value, so the templates write %1 without any: the same template
    // gives "my_user_id":"u1" when signed in and "my_user_id":null when signed out.
    const QString U = signedIn ? QStringLiteral("\"u1\"") : QStringLiteral("null");
    const QString N = signedIn ? QStringLiteral("\"Ann\"") : QStringLiteral("null");
    // My nickname in the group falls back to my nickname, then to "" (never null).
    const QString G = signedIn ? QStringLiteral("\"Ann\"") : QStringLiteral("\"\"");
    // The same uid without quotes, for the two places where quotes are already there or not
    // wanted: the bare enciphered uid, and the member triple of quitGroup. Signed out, that triple
    // becomes ["12","",""], while del_opr_uid beside it is null.
    const QString me = signedIn ? QStringLiteral("u1") : QString();
    const QString meName = signedIn ? QStringLiteral("Ann") : QString();
    // The second person has no nickname, which pins down that the triple then carries an empty
    // text in third place: ["12","c1",""].
    const QList<CreateGroupEntity> two{{QStringLiteral("B"), QStringLiteral("b1")},
                                       {QString(), QStringLiteral("c1")}};
    const QList<OperateGroupEntity> bee{{QStringLiteral("B"), QStringLiteral("b1")}};
    // Here persons is a real nested array of objects, unlike the members fields, which carry JSON
    // as escaped text.
    const QString persons = QStringLiteral(R"([{"userName":"B","userId":"b1"}])");
    // The order in a row is name, call, path, method, form, sent, toast, overlay. The argument
    // numbers in a template need not appear in order: where %2 stands before %1, the nickname
    // simply comes first in the text.
    return {
        {"queryGroupList", [] { return api().queryGroupList(); }, "queryGroupList", "POST", Form::bareUid, me,
         false, false},
        {"queryGroupInfo", [] { return api().queryGroupInfo(QStringLiteral("12")); }, "queryGroupInfo",
         "POST", Form::envelope, QStringLiteral(R"({"my_user_id":%1,"gid":"12"})").arg(U), false, false},
        {"queryGroupInfo refreshing", [] { return api().queryGroupInfo(QStringLiteral("12"), true); },
         "queryGroupInfo", "POST", Form::envelope, QStringLiteral(R"({"my_user_id":%1,"gid":"12"})").arg(U),
         false, true},
        {"queryGroupMemberList", [] { return api().queryGroupMemberList(QStringLiteral("12")); },
         "queryGroupPersonList", "POST", Form::envelope,
         QStringLiteral(R"({"userId":%1,"g_id":"12"})").arg(U), false, false},
        {"queryGroupMemberList refreshing",
         [] { return api().queryGroupMemberList(QStringLiteral("12"), true); }, "queryGroupPersonList",
         "POST", Form::envelope, QStringLiteral(R"({"userId":%1,"g_id":"12"})").arg(U), false, true},
        {"queryGroupInfoByGroupNumber",
         [] { return api().queryGroupInfoByGroupNumber(QStringLiteral("888")); },
         "queryGroupInfoByGroupNumber", "POST", Form::envelope,
         QStringLiteral(R"({"my_user_id":%1,"group_number":"888"})").arg(U), false, true},
        {"createGroup",
         [] {
             // The creator is one of the people the caller passes in. Signed out, the owner fields
             // turn to null, but the members text stays the same, with Ann still in it.
             return api().createGroup({{QStringLiteral("Ann"), QStringLiteral("u1")},
                                       {QStringLiteral("B"), QStringLiteral("b1")}});
         },
         "createGroup", "POST", Form::envelope,
         QStringLiteral(
             R"({"owner_uid":%1,"owner_nickname":%2,"members":"[{\"nickname\":\"Ann\",\"user_uid\":\"u1\"},{\"nickname\":\"B\",\"user_uid\":\"b1\"}]"})")
             .arg(U, N),
         true, true},
        {"inviteGroup",
         [] {
             // The entity is written nickname first, then uid, whereas the wire triple is group,
             // uid, nickname: {"A", "7"} goes out as ["12","7","A"]. Swapping the two would still
             // compile, since both are texts.
             return api().inviteGroup(QStringLiteral("12"), {{QStringLiteral("A"), QStringLiteral("7")}},
                                      QStringLiteral("0"), QStringLiteral("why"));
         },
         "inviteToJoinTheGroup", "POST", Form::envelope,
         QStringLiteral(
             R"({"invite_uid":%1,"desc":"why","invite_nickname":%2,"invite_to_gid":"12","src_from":"0","members":"[[\"12\",\"7\",\"A\"]]"})")
             .arg(U, G),
         true, true},
        {"queryGroupInviteList", [] { return api().queryGroupInviteList(QStringLiteral("12")); },
         "inviteToGroupReqList", "GET", Form::query, QStringLiteral(R"({"groupId":"12","uid":%1})").arg(U),
         true, true},
        {"agreeGroupInvite",
         [] {
             // The source is the integer 3 and stays a number in the JSON, while inviteGroup above
             // sends its source as the text "0". Nothing here comes from the signed-in user, so
             // the row is the same in both runs.
             return api().agreeGroupInvite(QStringLiteral("12"), QStringLiteral("i1"), QStringLiteral("Inv"),
                                           QStringLiteral("b2"), QStringLiteral("Bee"), 3);
         },
         "agreeGroup", "POST", Form::envelope,
         QStringLiteral(
             R"({"gid":"12","inviteUid":"i1","inviteNickName":"Inv","uid":"b2","nickName":"Bee","srcFrom":3})"),
         true, true},
        {"quitGroup", [] { return api().quitGroup(QStringLiteral("12")); }, "deleteGroupPerson", "POST",
         Form::envelope,
         QStringLiteral(
             R"({"del_opr_uid":%1,"del_opr_nickname":%2,"gid":"12","members":"[[\"12\",\"%3\",\"%4\"]]"})")
             .arg(U, G, me, meName),
         true, true},
        {"deleteGroupPerson", [two] { return api().deleteGroupPerson(QStringLiteral("12"), two); },
         "deleteGroupPerson", "POST", Form::envelope,
         QStringLiteral(
             R"({"del_opr_uid":%1,"del_opr_nickname":%2,"gid":"12","members":"[[\"12\",\"b1\",\"B\"],[\"12\",\"c1\",\"\"]]"})")
             .arg(U, G),
         true, true},
        {"modifyGroupNickName", [] { return api().modifyGroupNickName(QStringLiteral("12"), QString()); },
         "updateGroupUserNickName", "POST", Form::envelope,
         QStringLiteral(R"({"nickname_ingroup":"","gid":"12","user_uid":%1})").arg(U), true, true},
        {"modifyGroupName", [] { return api().modifyGroupName(QStringLiteral("12"), QStringLiteral("群")); },
         "updateGroupName", "POST", Form::envelope,
         QStringLiteral(R"({"group_name":"群","gid":"12","modify_by_uid":%1,"modify_by_nickname":%2})")
             .arg(U, N),
         true, true},
        {"modifyGroupDesc", [] { return api().modifyGroupDesc(QStringLiteral("12"), QStringLiteral("d")); },
         "updateGroupDesc", "POST", Form::envelope,
         QStringLiteral(
             R"({"group_desc":"d","gid":"12","desc":"d","modify_by_uid":%1,"modify_by_nickname":%2})")
             .arg(U, N),
         true, true},
        {"modifyGroupNotice",
         [] { return api().modifyGroupNotice(QStringLiteral("12"), QStringLiteral("n")); },
         "updateGroupNotice", "POST", Form::envelope,
         QStringLiteral(R"({"g_notice_updateuid":%1,"g_notice":"n","g_id":"12","g_notice_updatename":%2})")
             .arg(U, N),
         true, true},
        {"dissolutionGroup", [] { return api().dissolutionGroup(QStringLiteral("G"), QStringLiteral("12")); },
         "dissolutionGroup", "POST", Form::envelope,
         QStringLiteral(R"({"g_id":"12","owner_nickname":%2,"owner_uid":%1,"groupName":"G"})").arg(U, N),
         true, true},
        {"setPrivacyGroups on", [] { return api().setPrivacyGroups(QStringLiteral("12"), true); },
         "setPrivacyGroups", "POST", Form::envelope,
         QStringLiteral(R"({"ownerUid":%1,"groupId":"12","privacyGroups":"1"})").arg(U), true, true},
        {"setPrivacyGroups off", [] { return api().setPrivacyGroups(QStringLiteral("12"), false); },
         "setPrivacyGroups", "POST", Form::envelope,
         QStringLiteral(R"({"ownerUid":%1,"groupId":"12","privacyGroups":"2"})").arg(U), true, true},
        {"setVerification", [] { return api().setVerification(QStringLiteral("12"), 1); },
         "setGroupingVerification", "POST", Form::envelope,
         QStringLiteral(R"({"groupingVerification":1,"groupId":"12","ownerNickName":%2,"ownerUid":%1})")
             .arg(U, N),
         true, true},
        {"setGroupAdmin",
         [bee] {
             // The admin flag travels as text. The operator's name is the group nickname, so
             // signed out it is "" next to a null ownerUid.
             return api().setGroupAdmin(QStringLiteral("G"), QStringLiteral("12"), QStringLiteral("1"), bee);
         },
         "groupSetAdminPerson", "POST", Form::envelope,
         QStringLiteral(
             R"({"groupName":"G","isAdmin":"1","groupId":"12","ownerNickName":%2,"ownerUid":%1,"persons":%3})")
             .arg(U, G, persons),
         true, true},
        {"muteMember",
         [bee] { return api().muteMember(QStringLiteral("12"), bee, QString(), QStringLiteral("1")); },
         "groupSetProhibitMsg", "POST", Form::plainJson,
         QStringLiteral(
             R"({"allPersonProhibitMsg":"","prohibitMsg":"1","groupId":"12","ownerNickName":%2,"ownerUid":%1,"persons":%3})")
             .arg(U, G, persons),
         true, true},
        {"transferGroup",
         [] {
             // Both owners are passed in by the caller, so the expected text has no placeholder
             // and does not change when nobody is signed in.
             return api().transferGroup(QStringLiteral("G"), QStringLiteral("12"), QStringLiteral("u1"),
                                        QStringLiteral("Ann"), QStringLiteral("b1"), QStringLiteral("B"));
         },
         "transferenceGroup", "POST", Form::envelope,
         QStringLiteral(
             R"({"g_id":"12","old_owner_uid":"u1","new_owner_nickname":"B","old_owner_nickname":"Ann","new_owner_uid":"b1","groupName":"G"})"),
         true, true},
        {"setGroupAtUserList",
         [] {
             // The bool goes out as a number, false as 0 and true as 1, and the uids as a plain
             // array. With everyone addressed the array is still sent, but empty.
             return api().setGroupAtUserList(QStringLiteral("12"), false,
                                             {QStringLiteral("a"), QStringLiteral("b")});
         },
         "../cloudMessagesRecord/at", "POST", Form::plainJson,
         QStringLiteral(R"({"groupId":"12","isAll":0,"userIds":["a","b"]})"), false, false},
        {"setGroupAtUserList everyone",
         [] { return api().setGroupAtUserList(QStringLiteral("12"), true, {}); }, "../cloudMessagesRecord/at",
         "POST", Form::plainJson, QStringLiteral(R"({"groupId":"12","isAll":1,"userIds":[]})"), false, false},
    };
}

// Turns the path of a row into the one the service sees. "../cloudMessagesRecord/at" loses its
// first three characters and becomes io-im/api/cloudMessagesRecord/at; "createGroup" becomes
// io-im/api/group/createGroup.
QString pathOf(const Row &row)
{
    const QString p = QLatin1String(row.path);
    return p.startsWith(QLatin1String("../")) ? QStringLiteral("io-im/api/") + p.mid(3) : groupPath(row.path);
}

} // namespace

// Leaves signing in to the tests: checkRows takes the flag merely to choose the expected values,
// so the flag has to agree with the state of the user singleton when it is called.
class GroupApi : public HttpTestBase {
protected:
    void checkRows(bool signedIn)
    {
        // Numbers the refusal messages, so that each row has its own text (拒绝1, 拒绝2 and so on) and
        // a toast left by an earlier row cannot pass for the current one.
        int n = 0;
        for (const Row &row : rowsFor(signedIn)) {
            SCOPED_TRACE(row.name);
            // The check knows two forms where the table has four. A bare uid and an enveloped
            // object both count as enciphered; what tells them apart is the expected text, u1
            // against a JSON object.
            const bool plain = row.form == Form::plainJson || row.form == Form::query;
            api_row_check::check(dev(), row.call,
                                 {pathOf(row), row.method,
                                  plain ? api_row_check::Form::plain : api_row_check::Form::enciphered,
                                  row.sent, row.toast, row.overlay},
                                 QStringLiteral("拒绝%1").arg(++n));
        }
    }
};

TEST_F(GroupApi, EachOperationSendsItsPathMethodFormToastAndOverlay)
{
    signIn(QStringLiteral("u1"), QStringLiteral("Ann"));
    checkRows(true);
}

TEST_F(GroupApi, SignedOutTheListEnciphersTheEmptyTextAndOthersSendNull)
{
    // Logs out explicitly, because the user singleton may still hold somebody from an earlier
    // test.
    UserInfoVm::instance().logout();
    checkRows(false);
}

// The inviter's and remover's names are the group nickname of the cached group; without a cached record,
// the own nickname.
TEST_F(GroupApi, GroupNicknameComesFromTheCachedGroup)
{
    signIn(QStringLiteral("u1"), QStringLiteral("Ann"));
    // Only the id and the group nickname are filled in, and only for group 12. Group 13 stays
    // unknown to the cache, so the second case takes the fallback to Ann.
    GroupInfoEntity cached;
    cached.g_id = QStringLiteral("12");
    cached.nickname_ingroup = QStringLiteral("Annie");
    GroupVm::instance().updateGroupInfoByGroupInfoEntity(cached);

    struct Case {
        const char *gid;
        const char *name;
    };
    for (const Case &c : {Case{"12", "Annie"}, Case{"13", "Ann"}}) {
        SCOPED_TRACE(c.gid);
        const QString gid = QString::fromLatin1(c.gid);
        const QString name = QString::fromUtf8(c.name);
        // A success reply without data; the test is about the request, which is read back from the
        // service afterwards.
        dev().queueReply(groupPath("deleteGroupPerson"), dev().envelopeReply(10000, std::nullopt));
        run(api().quitGroup(gid));
        const auto quit = dev().lastRequest(groupPath("deleteGroupPerson"));
        // Stops here if the request is absent or could not be deciphered, since the lines below
        // dereference it.
        ASSERT_TRUE(quit && quit->newData);
        EXPECT_EQ((*quit->newData)["del_opr_nickname"], name.toStdString());
        // members is JSON inside a JSON text and has to be parsed a second time. For group 12 it
        // yields [["12","u1","Annie"]]: the person leaving is named by the same nickname as the
        // operator.
        const auto triples =
            json_util::parse(QString::fromStdString((*quit->newData)["members"].get<std::string>()));
        ASSERT_TRUE(triples.has_value());
        EXPECT_EQ(*triples, Json::array({Json::array({c.gid, "u1", c.name})}));

        dev().queueReply(groupPath("groupSetProhibitMsg"), dev().envelopeReply(10000, std::nullopt));
        // The third argument is the switch for the whole group and the fourth the one for single
        // members. With nobody named, persons has to arrive as an empty array, not as null or left
        // out.
        run(api().muteMember(gid, {}, QStringLiteral("1"), QString()));
        const auto mute = dev().lastRequest(groupPath("groupSetProhibitMsg"));
        // This operation sends plain JSON, so the body is read from json and not from the
        // deciphered newData.
        ASSERT_TRUE(mute && mute->json);
        EXPECT_EQ((*mute->json)["ownerNickName"], name.toStdString());
        EXPECT_EQ((*mute->json)["persons"], Json::array());
    }
}

// Follows one upload from start to end: it is held in flight to see the overlay, then released to
// see the refusal, and at last the form the service received is taken apart.
TEST_F(GroupApi, AvatarUploadIsAMultipartFormWithTheFile)
{
    signIn(QStringLiteral("u1"));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("face.png"));
    {
        // The inner block closes the file, which flushes the seven bytes to disk before the upload
        // reads it.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("PNGDATA");
    }
    const QString path = groupPath("groupAvatarUploader");
    DevService::Reply reply = dev().envelopeReply(10010, std::nullopt, QStringLiteral("太大"));
    // Holding the reply keeps the request open; otherwise it could finish before the overlay is
    // looked at.
    reply.hold = true;
    dev().queueReply(path, reply);
    // Shared with the running task, which stores its result here while the test itself carries on.
    auto out = std::make_shared<foundations_test::TaskOutcome<BaseResponse>>();
    auto running = foundations_test::captureTask(api().groupAvatarUploader(QStringLiteral("12"), file), out);
    // Waits until the service has the request, not merely until the call was made, so that there
    // is a held reply to release.
    ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() == 1; }));
    EXPECT_GT(LoadingOverlay::count(), 0);
    dev().releaseHeld();
    ASSERT_TRUE(test_wait::until([&] { return out->done; }));
    // Being done is not enough: the value must be there too before it is read below.
    ASSERT_TRUE(out->value.has_value());
    EXPECT_EQ(out->value->status, 10010);
    // The service's own message reaches the user although the upload came back as a refusal.
    EXPECT_EQ(toastText(), QStringLiteral("太大"));

    const auto sent = dev().lastRequest(path);
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(sent->method, "POST");
    EXPECT_EQ(sent->field(QStringLiteral("uid")), QStringLiteral("u1"));
    EXPECT_EQ(sent->field(QStringLiteral("groupId")), QStringLiteral("12"));
    // The parts are searched by name, so their order in the form does not matter.
    const auto part = std::find_if(sent->parts.begin(), sent->parts.end(), [](const DevService::FormPart &p) {
        return p.name == QLatin1String("file");
    });
    ASSERT_NE(part, sent->parts.end());
    // The form carries the bare file name, without the temporary folder it was read from.
    EXPECT_EQ(part->fileName, QStringLiteral("face.png"));
    EXPECT_EQ(part->content, QByteArray("PNGDATA"));

    // A file that cannot be read never reaches the service.
    dev().clearRequests();
    // The requests were cleared just before, as lastRequest would otherwise find the successful
    // upload from above.
    const BaseResponse missing =
        run(api().groupAvatarUploader(QStringLiteral("12"), dir.filePath(QStringLiteral("none.png"))));
    // This status is made on the client's side, since no request went out. The caller gets an
    // ordinary response with the error flag set and needs no separate path for an unreadable file.
    EXPECT_EQ(missing.status, -101);
    EXPECT_TRUE(missing.error);
    EXPECT_FALSE(dev().lastRequest(path).has_value());
}

// An HTTP 500 must reach the caller as a returned response with its error flag set, not as an
// exception out of run.
TEST_F(GroupApi, TransportFailuresComeBackAsResponses)
{
    signIn(QStringLiteral("u1"));
    dev().queueReply(groupPath("queryGroupInfo"), DevService::jsonReply(Json::object(), 500));
    const BaseResponse failed = run(api().queryGroupInfo(QStringLiteral("12")));
    EXPECT_TRUE(failed.error);
    EXPECT_FALSE(failed.isSuccess());
    // queryGroupInfo is one of the operations without a toast, and that holds for transport errors
    // as well.
    EXPECT_EQ(toastText(), QString());
}

} // namespace api_group_test
