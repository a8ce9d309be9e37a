/*
 * Checks the daily sign-in of a circle: how the reply is read into numbers, how badges and bar are
 * worked out from them, and which dialogs follow a tap. The first two are plain calls without a
 * page. The rest open a circle home against an in-process devservice with a prepared sign-in
 * reply, tap its button, and go through the reward popup to the streak dialog, which follows only
 * on the third day. Those tests share the fixture's window, home and day counter.
 */
#include <gtest/gtest.h>

#include "app/views/circle/entity/circle_sign_in_reward.h"
#include "app/views/circle/widget/check_in_dialog.h"
#include "app/views/circle/widget/reward_popup.h"
#include "tests/circle_home/circle_home_fixture.h"
#include "l10n/s.h"
#include "app/generated/toolkit_locale.h"

namespace circle_sign_in_test {

using namespace circle_home_fixture;

// Each opening prepares the devservice first and builds the home afterwards, so the button already
// reflects a followed circle that is not signed in today. The helper returns void because the
// fatal assertion at its end requires that.
class CircleSignIn : public CircleHome {
protected:
    // The viewer follows the circle and its home shows "签到"; its sign-ins answer `reply`.
    void openFollowed(const Json &reply)
    {
        signInAs(kViewer);
        // Each opening on a day of its own: the viewer has not signed in yet.
        ++m_day;
        // The clock is in milliseconds: the first opening, on day 20001, gives 1728086400000. The
        // lambda copies the day, so a later increment takes effect only when the clock is set
        // again.
        CircleEndpoints::of(dev()).setClock([day = m_day] { return day * 24LL * 3600 * 1000; });
        // toggleFollow() flips the state, so calling it for a circle already followed would
        // unfollow it on the second opening of a test.
        if (!CircleEndpoints::of(dev()).followedBy(kViewer).contains(kCircle))
            CircleEndpoints::of(dev()).toggleFollow(kCircle, kViewer);
        CircleEndpoints::of(dev()).setSignInReply(kCircle, kViewer, reply);
        openHome(listed());
        settle();
        ASSERT_EQ(home->followButton()->text(), S::current()->circle_check_in());
    }

    // Null as soon as a RewardPopup is not the one on top, which is how the tests see that it has
    // closed.
    RewardPopup *popup() const { return topAs<RewardPopup>(); }

    // Only its growth matters: a repeated day would find the viewer signed in already.
    qint64 m_day = 20000;
};

TEST(CircleSignInReward, ReadsWholeNumbersAndZeroForAnythingElse)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    // Fractions are cut, so 300.9 reads as 300, and the text "4" is not converted but reads as 0.
    const auto full = CircleSignInReward::fromJson(Json{{"value", 250},
                                                        {"nextValue", 300.9},
                                                        {"level", 3},
                                                        {"nextLevel", "4"},
                                                        {"getValue", 5},
                                                        {"signDay", 3}});
    EXPECT_EQ(full.value, 250);
    EXPECT_EQ(full.nextValue, 300) << "the whole part";
    EXPECT_EQ(full.nextLevel, 0) << "a text is not a number";
    // The order is fixed: experience gained, then the streak, then the current level.
    EXPECT_EQ(full.rewards(), (QList<Reward>{{QStringLiteral("+5"), S::current()->circle_experience()},
                                             {QStringLiteral("3天"), S::current()->circle_check_in_streak()},
                                             {QStringLiteral("LV.3"), S::current()->circle_current_level()}}));
    // A reply that is no object at all reads like an empty one, with zeros and no exception.
    for (const Json &data : {Json::object(), Json(nullptr), Json::array()}) {
        const auto empty = CircleSignInReward::fromJson(data);
        EXPECT_EQ(empty.value, 0);
        EXPECT_EQ(empty.signDay, 0);
    }
}

TEST(CircleRewardPopup, BadgesAndBar)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    struct Case {
        std::int64_t value;
        std::int64_t nextValue;
        std::int64_t left;
        std::int64_t right;
        double fill;
    };
    // The badges fit a level per 100 points, rounded down: 250 gives 3 and 4, 99 still gives 1 and
    // 2, and -5 gives 0 and 1. The bar stays between 0 and 1: 400 of 300 counts as full, -5 of 100
    // as empty, and a next value of 0 as full, which avoids a division by zero.
    const Case cases[] = {
        {250, 300, 3, 4, 250.0 / 300.0}, {0, 0, 1, 2, 1.0},    {400, 300, 5, 6, 1.0},
        {99, 100, 1, 2, 0.99},           {-5, 100, 0, 1, 0.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(RewardPopup::badgeLevels(c.value), std::make_pair(c.left, c.right));
        EXPECT_DOUBLE_EQ(RewardPopup::fillFraction(c.value, c.nextValue), c.fill);
    }
}

TEST_F(CircleSignIn, AThirdDayShowsTheRewardsThenTheStreakDialog)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    // With 250 of 300 the bar stands at 5/6 and 50 points are left. The sign day of 3 is what
    // brings up the streak dialog.
    openFollowed(Json{{"value", 250}, {"nextValue", 300}, {"level", 3}, {"getValue", 5}, {"signDay", 3}});
    QTest::mouseClick(home->followButton(), Qt::LeftButton);
    settle();
    ASSERT_TRUE(test_wait::until([&] { return popup() != nullptr; }));
    EXPECT_EQ(home->followButton()->text(), S::current()->circle_checked_in());
    EXPECT_EQ(popup()->rewards(),
              CircleSignInReward::fromJson(Json{{"getValue", 5}, {"signDay", 3}, {"level", 3}}).rewards());
    EXPECT_EQ(popup()->leftBadge(), QStringLiteral("LV.3"));
    EXPECT_EQ(popup()->rightBadge(), QStringLiteral("LV.4"));
    EXPECT_DOUBLE_EQ(popup()->fill(), 5.0 / 6.0);
    EXPECT_EQ(popup()->experienceText(), QStringLiteral("当前经验: 250/300"));
    EXPECT_EQ(popup()->distanceText(), QStringLiteral("距离下一级: 50"));
    // Closing the popup is what leads on to the streak dialog, so that dialog is looked up only
    // after this click.
    QTest::mouseClick(popup()->doneButton(), Qt::LeftButton);
    EXPECT_EQ(popup(), nullptr);
    auto *streak = topAs<CheckInDialog>();
    ASSERT_NE(streak, nullptr);
    EXPECT_EQ(streak->titleLabel()->text(), S::current()->circle_check_in_days());
    EXPECT_EQ(streak->gainLabel()->text(), QStringLiteral("获得5经验值"));
    QTest::mouseClick(streak->okButton(), Qt::LeftButton);
    EXPECT_EQ(topAs<CheckInDialog>(), nullptr);

    // Signed in already: another tap asks again; the popup's close shows no streak dialog.
    const int sent = requestsTo(kSignInPath);
    QTest::mouseClick(home->followButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(requestsTo(kSignInPath), sent + 1);
    ASSERT_TRUE(test_wait::until([&] { return popup() != nullptr; }));
    QTest::mouseClick(popup()->closeButton(), Qt::LeftButton);
    EXPECT_EQ(popup(), nullptr);
    EXPECT_EQ(topAs<CheckInDialog>(), nullptr);
}

TEST_F(CircleSignIn, OtherStreaksAndOddRepliesShowNoStreakDialog)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    struct Case {
        const char *name;
        Json reply;
        QString left;
        QString right;
        double fill;
        QString distance;
    };
    // No reply carries a level, so the badges come from the value alone: 350 gives LV.4 and LV.5.
    // An empty reply reads as 0 of 0, a full bar with 0 left. The distance is not limited as the
    // bar is: 300 minus 350 shows as -50.
    const Case cases[] = {
        {"two days", Json{{"value", 10}, {"nextValue", 100}, {"signDay", 2}}, "LV.1", "LV.2", 0.1,
         "距离下一级: 90"},
        {"four days", Json{{"value", 10}, {"nextValue", 100}, {"signDay", 4}}, "LV.1", "LV.2", 0.1,
         "距离下一级: 90"},
        {"six days", Json{{"value", 10}, {"nextValue", 100}, {"signDay", 6}}, "LV.1", "LV.2", 0.1,
         "距离下一级: 90"},
        {"nothing", Json::object(), "LV.1", "LV.2", 1.0, "距离下一级: 0"},
        {"above the threshold", Json{{"value", 350}, {"nextValue", 300}, {"signDay", 1}}, "LV.4", "LV.5", 1.0,
         "距离下一级: -50"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts with a new window. The pointer is cleared as well, so that it does not
        // go on naming a deleted widget.
        delete window;
        window = nullptr;
        openFollowed(c.reply);
        QTest::mouseClick(home->followButton(), Qt::LeftButton);
        settle();
        ASSERT_TRUE(test_wait::until([&] { return popup() != nullptr; }));
        EXPECT_EQ(popup()->leftBadge(), c.left);
        EXPECT_EQ(popup()->rightBadge(), c.right);
        EXPECT_DOUBLE_EQ(popup()->fill(), c.fill);
        EXPECT_EQ(popup()->distanceText(), c.distance);
        QTest::mouseClick(popup()->doneButton(), Qt::LeftButton);
        EXPECT_EQ(popup(), nullptr);
        EXPECT_EQ(topAs<CheckInDialog>(), nullptr);
    }
}

TEST_F(CircleSignIn, ARefusedSignInChangesNothing)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    openFollowed(Json::object());
    // Refused only after the home is open and its button shows that signing in is possible. The
    // tap therefore fails on the sign-in request alone.
    MessageEndpoints::of(dev()).refusePath(kSignInPath, QStringLiteral("不行"));
    QTest::mouseClick(home->followButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(home->followButton()->text(), S::current()->circle_check_in());
    // The record behind the button has to stay unsigned too, not just its text.
    EXPECT_FALSE(home->topic().isSign);
    EXPECT_EQ(popup(), nullptr);
}

} // namespace circle_sign_in_test
