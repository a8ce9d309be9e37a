/*
 * Plays one group's life in a fixed order: creation, an approved invitation, muting, admin rights,
 * hand-over and dissolution. Two logged-in test clients collect pushed frames, while requests go
 * out as whichever user act() named last. From the approval on, next() waits until both clients
 * hold one more 45 frame, and lastPreview() then turns the newest one into the text a viewer
 * reads. Group state and frame counters carry over between steps, so a step cannot be moved or
 * dropped alone.
 */
#include <gtest/gtest.h>

#include "app/views/chat/entity/msg_body_root.h"
#include "app/views/chat/group/api_group.h"
#include "app/views/chat/message_ext.h"
#include "app/views/contact/entity/create_group_entity.h"
#include "app/views/contact/entity/operate_group_entity.h"
#include "devservice/group_endpoints.h"
#include "tests/support/http_test_support.h"
#include "tests/support/im_test_client.h"

namespace group_admin_journey_test {

// One group administered from start to end through the real client requests and the stand-in service, read
// as the members' conversation previews: A owns it, B is a member, C joins through B's request.
class GroupAdminJourneyTest : public HttpTestBase {
protected:
    // Sets the signed-in user and the request parameters together, so that the next request goes
    // out as this user; the token follows from the uid, "uA" giving "tok-uA".
    void act(const char *uid, const char *nickname)
    {
        signIn(QString::fromLatin1(uid), QString::fromUtf8(nickname));
        AppInitConfig::instance().baseRequestParam().updateOnceBaseMap(
            QString::fromLatin1(uid), QStringLiteral("tok-") + QLatin1String(uid));
    }

    // The preview `viewer` reads for the newest service event it received.
    QString lastPreview(const std::shared_ptr<ImTestClient> &client, const char *viewerNickname)
    {
        const QList<Protocol> frames = client->dataFrames(45);
        if (frames.isEmpty())
            return QString();
        const Json bodyJson =
            json_util::parse(frames.last().dataContent.value_or(QString())).value_or(Json());
        QString error;
        const auto body = MsgBodyRoot::fromJson(bodyJson, &error);
        // The parser's error becomes the returned text, so a failing comparison prints why the
        // body could not be read.
        if (!body)
            return QStringLiteral("unreadable: ") + error;
        // The wording depends on who reads: one event gives "你邀请了C加入群聊" to B and "B邀请C加入群聊" to A.
        // The viewer stays signed in afterwards, so callers run act() before their next request.
        signIn(client->uid, QString::fromUtf8(viewerNickname));
        return MessageExt::sessionContent(2, body->ty.value_or(0), body->m,
                                          body->nickName.value_or(QString()), QStringLiteral("0"));
    }
};

TEST_F(GroupAdminJourneyTest, ApprovalMutingAdminsTransferAndDissolution)
{
    // Both clients log in before the group exists, which makes its creation the first 45 frame
    // each is expected to count.
    auto a = ImTestClient::login(dev(), QStringLiteral("uA"));
    auto b = ImTestClient::login(dev(), QStringLiteral("uB"));
    GroupEndpoints &groups = GroupEndpoints::of(dev());
    act("uA", "A");
    ASSERT_TRUE(
        run(ApiGroup::instance().createGroup({CreateGroupEntity{QStringLiteral("A"), QStringLiteral("uA")},
                                              CreateGroupEntity{QStringLiteral("B"), QStringLiteral("uB")}}))
            .isSuccess());
    const QString gid = groups.groupIds().first();
    ASSERT_TRUE(test_wait::until([&] { return b->dataFrames(45).size() == 1; }));
    int seenByB = 1;
    int seenByA = 1;
    // Call this once for each event that both members receive. The totals are absolute: creation
    // counts as 1, so the agreement must bring both to 2. A skipped or extra call would shift
    // every later check.
    const auto next = [&](const char *what) {
        SCOPED_TRACE(what);
        ++seenByA;
        ++seenByB;
        EXPECT_TRUE(test_wait::until([&] { return a->dataFrames(45).size() == seenByA; }));
        EXPECT_TRUE(test_wait::until([&] { return b->dataFrames(45).size() == seenByB; }));
    };

    // A turns approval on; B's invitation of C waits for A, who sees it counted and listed, then agrees.
    act("uA", "A");
    ASSERT_TRUE(run(ApiGroup::instance().setVerification(gid, 1)).isSuccess());
    act("uB", "B");
    ASSERT_TRUE(run(ApiGroup::instance().inviteGroup(
                        gid, {CreateGroupEntity{QStringLiteral("C"), QStringLiteral("uC")}},
                        QStringLiteral("0"), QStringLiteral("老同学")))
                    .isSuccess());
    // The invitation request succeeded, yet C stays outside until A agrees.
    EXPECT_FALSE(groups.isMember(gid, QStringLiteral("uC")));
    // The join-request count arrives under 53, so it leaves the 45 counters untouched.
    EXPECT_TRUE(test_wait::until([&] { return a->dataFrames(53).size() == 1; })) << "A's join-request count";
    act("uA", "A");
    const BaseResponse listed = run(ApiGroup::instance().queryGroupInviteList(gid));
    ASSERT_TRUE(listed.isSuccess());
    ASSERT_EQ(listed.data.size(), 1u);
    EXPECT_EQ(listed.data[0]["nickname"], "B");
    EXPECT_EQ(listed.data[0]["beNickname"], "C");
    EXPECT_EQ(listed.data[0]["beDesc"], "老同学");
    const Json request = listed.data[0];
    ASSERT_TRUE(run(ApiGroup::instance().agreeGroupInvite(gid, QStringLiteral("uB"), QStringLiteral("B"),
                                                          QStringLiteral("uC"), QStringLiteral("C"),
                                                          request["status"].get<qint64>()))
                    .isSuccess());
    next("agreed");
    EXPECT_TRUE(groups.isMember(gid, QStringLiteral("uC")));
    EXPECT_EQ(run(ApiGroup::instance().queryGroupInviteList(gid)).data.size(), 0u);
    EXPECT_EQ(lastPreview(b, "B"), QStringLiteral("你邀请了C加入群聊"));
    EXPECT_EQ(lastPreview(a, "A"), QStringLiteral("B邀请C加入群聊"));

    // The call is kept as a function, not a started task, so that each request is made only after
    // act() has signed A in.
    struct Step {
        const char *name;
        std::function<QCoro::Task<BaseResponse>()> call;
        const char *seenByB;
    };
    const OperateGroupEntity bee{QStringLiteral("B"), QStringLiteral("uB")};
    // For muting, the third argument addresses everybody and the fourth the listed persons, with
    // the other left empty; "1" sets and "2" lifts. The hand-over comes last because the earlier
    // previews name A as owner.
    const Step steps[] = {
        {"mute B",
         [&] { return ApiGroup::instance().muteMember(gid, {bee}, QString(), QStringLiteral("1")); },
         "您已被群主A禁言"},
        {"unmute B",
         [&] { return ApiGroup::instance().muteMember(gid, {bee}, QString(), QStringLiteral("2")); },
         "您已被群主A解除禁言"},
        {"mute all", [&] { return ApiGroup::instance().muteMember(gid, {}, QStringLiteral("1"), QString()); },
         "全体禁言"},
        {"unmute all",
         [&] { return ApiGroup::instance().muteMember(gid, {}, QStringLiteral("2"), QString()); },
         "解除全体禁言"},
        {"B made admin",
         [&] {
             return ApiGroup::instance().setGroupAdmin(QStringLiteral("x"), gid, QStringLiteral("1"), {bee});
         },
         "您已被群主A提升为群管理员"},
        {"B no longer admin",
         [&] {
             return ApiGroup::instance().setGroupAdmin(QStringLiteral("x"), gid, QStringLiteral("2"), {bee});
         },
         "您已被群主A移除群管理员"},
        {"handed to B",
         [&] {
             return ApiGroup::instance().transferGroup(QStringLiteral("x"), gid, QStringLiteral("uA"),
                                                       QStringLiteral("A"), QStringLiteral("uB"),
                                                       QStringLiteral("B"));
         },
         "您已被群主A转让为新的群主"},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        act("uA", "A");
        ASSERT_TRUE(run(step.call()).isSuccess());
        // Waiting comes before the preview, which otherwise could still read the previous step's
        // frame.
        next(step.name);
        EXPECT_EQ(lastPreview(b, "B"), QString::fromUtf8(step.seenByB));
    }
    EXPECT_EQ(groups.roleOf(gid, QStringLiteral("uB")), GroupEndpoints::GroupRole::owner);

    // The new owner dissolves the group; A hears it last.
    act("uB", "B");
    ASSERT_TRUE(run(ApiGroup::instance().dissolutionGroup(QStringLiteral("x"), gid)).isSuccess());
    // A remains a member after the hand-over, so the count for both clients still holds here.
    next("dissolved");
    EXPECT_EQ(lastPreview(a, "A"), QStringLiteral("本群已解散"));
    EXPECT_TRUE(groups.isDissolved(gid));
}

} // namespace group_admin_journey_test
