// The live card's two calls (join, then token) through the app's API client against the stand-in service.
#include <gtest/gtest.h>

#include "app/app_init_config.h"
#include "app/provider/user_info_vm.h"
#include "app/views/chat/rows/chat_row_actions.h"
#include "app/views/live/api_live.h"
#include "devservice/live_endpoints.h"
#include "tests/support/http_test_support.h"

namespace live_room_test {

namespace {

class LiveRoomTest : public HttpTestBase {
protected:
    void SetUp() override
    {
        HttpTestBase::SetUp();
        signIn(QStringLiteral("u1"), QStringLiteral("Ann"));
        // A room is entered only by a user signed in with a phone number.
        UserInfoVm::instance().patchCurrentUser(
            [](AuthedInfo &me) { me.phone = QStringLiteral("13800000001"); });
        // The requests name their caller in the headers.
        AppInitConfig::instance().updateBaseMap(QStringLiteral("u1"), QStringLiteral("tok-u1"));
        QString error;
        ASSERT_TRUE(
            live().addRoom(Json{{"liveRoomCode", "RC"}, {"liveRoomNo", "42"}, {"streamer", "s1"}}, &error))
            << error.toStdString();
    }
    LiveEndpoints &live() { return LiveEndpoints::of(dev()); }
};

} // namespace

TEST_F(LiveRoomTest, JoinThenToken)
{
    const BaseResponse joined = run(ApiLive::enterLiveRoom(QStringLiteral("RC"), QStringLiteral("42")));
    EXPECT_TRUE(joined.isSuccess());
    EXPECT_EQ(live().joins(), QList<QString>{QStringLiteral("42/u1")});
    const BaseResponse token =
        run(ApiLive::getToken(QStringLiteral("RC"), QStringLiteral("u1"), QStringLiteral("Ann")));
    ASSERT_TRUE(token.isSuccess());
    const ApiResult<Json> data = token.read<Json>();
    ASSERT_TRUE(data);
    // The media room's token for this user in this room.
    const media_token::Checked checked =
        live().checkMediaToken(json_util::text(*data.value, "token").toLatin1());
    ASSERT_TRUE(checked.grant.has_value()) << checked.refusal.toStdString();
    EXPECT_EQ(checked.grant->identity, QStringLiteral("u1"));
    EXPECT_EQ(checked.grant->room, QStringLiteral("RC"));
    EXPECT_EQ(checked.grant->name, QStringLiteral("Ann"));
    EXPECT_EQ(live().tokens(), QList<QString>{QStringLiteral("RC/u1/Ann")});
}

// Either switch refuses its call; the card's tap stops at the first refusal.
TEST_F(LiveRoomTest, SwitchesRefuseEitherCallAndTheTapStops)
{
    struct Case {
        bool joinFails;
        bool tokenFails;
        int joins;
        int tokens;
    };
    const QList<Case> cases = {{true, false, 0, 0}, {false, true, 1, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.joinFails);
        LiveEndpoints &l = live();
        l.setJoinFails(c.joinFails);
        l.setTokenFails(c.tokenFails);
        const int joinsBefore = l.joins().size();
        const int tokensBefore = l.tokens().size();
        run(ChatRowActions::standard().enterLiveRoom(nullptr,
                                                     QStringLiteral(R"({"liveRoomCode":"RC","liveRoomNo":"42"})")));
        EXPECT_EQ(l.joins().size() - joinsBefore, c.joins);
        EXPECT_EQ(l.tokens().size() - tokensBefore, c.tokens);
        EXPECT_EQ(run(ApiLive::enterLiveRoom(QStringLiteral("RC"), QStringLiteral("42"))).isSuccess(),
                  !c.joinFails);
        // A token goes only to a viewer in the room: none after a refused join.
        EXPECT_EQ(run(ApiLive::getToken(QStringLiteral("RC"), QStringLiteral("u1"), QStringLiteral("Ann")))
                      .isSuccess(),
                  !c.tokenFails && !c.joinFails);
    }
}

} // namespace live_room_test
