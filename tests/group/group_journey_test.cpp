/*
 * Runs one group creation through the client singletons and checks the result from four accounts.
 * The service's push frames are checked first, on separately logged-in test clients. Then the
 * shared ApiGroup and GroupVm instances take on each member's account in turn to check the group
 * list and the preview text. The order matters because GroupVm is one cache shared by all these
 * passes, so it is cleared before each change of account.
 */
#include <gtest/gtest.h>

#include "app/http/base_response.h"
#include "app/views/chat/entity/msg_body_root.h"
#include "app/views/chat/group/api_group.h"
#include "app/views/chat/group/group_vm.h"
#include "app/views/chat/message_ext.h"
#include "app/views/contact/entity/create_group_entity.h"
#include "devservice/group_endpoints.h"
#include "tests/support/http_test_support.h"
#include "tests/support/im_test_client.h"

namespace group_journey_test {

// A new group seen from every side, through the real client and the stand-in service: its creator, the two
// people added, and someone outside it.
class GroupJourneyTest : public HttpTestBase {};

TEST_F(GroupJourneyTest, ACreatesAGroupWithBAndC)
{
    auto a = ImTestClient::login(dev(), QStringLiteral("uA"));
    auto b = ImTestClient::login(dev(), QStringLiteral("uB"));
    auto c = ImTestClient::login(dev(), QStringLiteral("uC"));
    auto outsider = ImTestClient::login(dev(), QStringLiteral("uD"));

    signIn(QStringLiteral("uA"), QStringLiteral("A"));
    QList<CreateGroupEntity> members;
    members.append(CreateGroupEntity{QStringLiteral("A"), QStringLiteral("uA")});
    members.append(CreateGroupEntity{QStringLiteral("B"), QStringLiteral("uB")});
    members.append(CreateGroupEntity{QStringLiteral("C"), QStringLiteral("uC")});
    const BaseResponse created = foundations_test::run(ApiGroup::instance().createGroup(members));
    ASSERT_TRUE(created.isSuccess());
    // The id comes from the service's own state, not from the create response. The size check must
    // stay fatal, since first() needs a non-empty list.
    const QStringList ids = GroupEndpoints::of(dev()).groupIds();
    ASSERT_EQ(ids.size(), 1);
    const QString gid = ids.first();

    // Every member connection gets exactly one group event from the service; the outsider none.
    for (const auto &client : {a, b, c})
        EXPECT_TRUE(test_wait::until([&] { return client->dataFrames(45).size() == 1; }, 5000))
            << client->uid.toStdString();
    // The waits above end as soon as the three members have their frame, so a stray frame for uD
    // could still be on its way. Draining first gives the empty check meaning.
    test_wait::drain();
    EXPECT_TRUE(outsider->dataFrames(45).isEmpty());

    struct View {
        std::shared_ptr<ImTestClient> client;
        const char *nickname;
        const char *isAdmin;
        const char *preview;
    };
    // The request listed A, B and C, yet the previews name only B and C as invited: the creator
    // appears as the inviter, or as "你" in its own view.
    const View views[] = {
        {a, "A", "1", "你邀请了B,C加入群聊"},
        {b, "B", "0", "A邀请B,C加入群聊"},
        {c, "C", "0", "A邀请B,C加入群聊"},
    };
    for (const View &view : views) {
        SCOPED_TRACE(view.client->uid.toStdString());
        const Protocol frame = view.client->dataFrames(45).first();
        EXPECT_EQ(frame.from, QStringLiteral("0"));
        // Missing or unparsable content becomes an empty Json, so it reaches fromJson instead of
        // throwing here.
        const Json bodyJson = json_util::parse(frame.dataContent.value_or(QString())).value_or(Json());
        QString error;
        const auto body = MsgBodyRoot::fromJson(bodyJson, &error);
        ASSERT_TRUE(body.has_value()) << error.toStdString();
        EXPECT_EQ(body->ty, 92);
        EXPECT_EQ(body->t, gid);

        // The log-out sequence empties the group cache before the next account signs in.
        GroupVm::instance().clearAll();
        signIn(view.client->uid, QString::fromUtf8(view.nickname));
        foundations_test::run(GroupVm::instance().getGroupList());
        // Fatal because the next line dereferences the result of find(), which is the end iterator
        // when gid is absent.
        ASSERT_TRUE(GroupVm::instance().groupMap().contains(gid));
        const GroupInfoEntity &group = *GroupVm::instance().groupMap().find(gid);
        EXPECT_EQ(group.isAdmin.value_or(QString()), QString::fromUtf8(view.isAdmin));
        EXPECT_EQ(group.nicknameInGroup(), QString::fromUtf8(view.nickname));
        EXPECT_EQ(group.g_owner_user_uid.value_or(QString()), QStringLiteral("uA"));
        EXPECT_EQ(MessageExt::sessionContent(2, body->ty.value_or(0), body->m,
                                             body->nickName.value_or(QString()), QStringLiteral("0")),
                  QString::fromUtf8(view.preview));
    }

    // C's pass left gid in the map; without this clear, the final check could see that entry
    // instead of uD's own list.
    GroupVm::instance().clearAll();
    signIn(QStringLiteral("uD"), QStringLiteral("D"));
    const BaseResponse refused = foundations_test::run(ApiGroup::instance().queryGroupInfo(gid));
    EXPECT_EQ(refused.status, 50015);
    foundations_test::run(GroupVm::instance().getGroupList());
    EXPECT_FALSE(GroupVm::instance().groupMap().contains(gid));
}

} // namespace group_journey_test
