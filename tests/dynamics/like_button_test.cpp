#include <QCoreApplication>

#include <gtest/gtest.h>

#include "app/dynamics/widgets/like_button.h"
#include "app/utils/ui_clock.h"
#include "tests/support/wait_until.h"

namespace like_button_test {

using namespace std::chrono_literals;

// The owner flips the state unless told to refuse.
class LikeButtonAnimation : public ::testing::Test {
protected:
    void SetUp() override { ui_clock::setManual(true); }
    void TearDown() override { ui_clock::setManual(false); }

    LikeButton button{[this](bool liked) -> QCoro::Task<bool> {
        ++asks;
        co_return refuse ? liked : !liked;
    }};
    bool refuse = false;
    int asks = 0;

    void tapAndSettle()
    {
        const int before = asks;
        button.tap();
        ASSERT_TRUE(test_wait::until([&] { return asks > before; }));
        QCoreApplication::processEvents();
    }
    static QString places(const QList<LikeButton::DigitPlace> &digits, bool from)
    {
        QString out;
        for (const auto &d : digits)
            out += QString(from ? d.from : d.to) + (d.moves ? QStringLiteral("*") : QString());
        return out;
    }
};

// Only the places whose digit changes roll; a place a number does not have counts as a change.
TEST_F(LikeButtonAnimation, TheCountRollsOnlyTheDigitsThatChange)
{
    struct Case {
        bool liked;
        long long count;
        const char *from; // the places before, "*" after a moving one
        const char *to;   // the places after
    };
    const Case cases[] = {
        {false, 10, "10*", "11"}, {false, 9, " *9*", "10"}, {false, 199, "1*9*9*", "200"},
        {true, 10, "1*0*", " 9"}, {true, 1, "1*", " "},     {false, 0, " *", "1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.count);
        button.setState(c.liked, c.count);
        tapAndSettle();
        EXPECT_EQ(button.isLiked(), !c.liked);
        EXPECT_EQ(button.count(), c.count + (c.liked ? -1 : 1));
        const auto digits = button.rollingDigits();
        EXPECT_EQ(places(digits, true), QString::fromUtf8(c.from));
        EXPECT_EQ(places(digits, false).remove(QLatin1Char('*')), QString::fromUtf8(c.to));
        ui_clock::advance(2s);
        EXPECT_FALSE(button.heartProgress());
    }
}

// The heart beats for the whole length, the count rolls in the first half; the length can be set, and a
// refused tap or a length of 0 plays nothing.
TEST_F(LikeButtonAnimation, TheHeartBeatsForTheLengthAndTheCountForHalfOfIt)
{
    button.setState(false, 4);
    tapAndSettle();
    ASSERT_TRUE(button.heartProgress());
    EXPECT_DOUBLE_EQ(*button.heartProgress(), 0.0);
    EXPECT_DOUBLE_EQ(button.heartScale(), 1.0);
    ui_clock::advance(240ms);
    EXPECT_NEAR(*button.countProgress(), 0.48, 1e-9);
    EXPECT_NEAR(*button.heartProgress(), 0.24, 1e-9);
    EXPECT_GT(button.heartScale(), 1.1);
    ui_clock::advance(272ms);
    EXPECT_FALSE(button.countProgress());
    EXPECT_TRUE(button.rollingDigits().isEmpty());
    ASSERT_TRUE(button.heartProgress());
    EXPECT_NEAR(*button.heartProgress(), 0.512, 1e-9);
    ui_clock::advance(500ms);
    EXPECT_FALSE(button.heartProgress());
    EXPECT_DOUBLE_EQ(button.heartScale(), 1.0);
    EXPECT_EQ(ui_clock::pendingCount(), 0);

    button.setAnimationMs(200);
    tapAndSettle();
    EXPECT_FALSE(button.isLiked());
    ui_clock::advance(96ms);
    EXPECT_NEAR(*button.countProgress(), 0.96, 1e-9);
    ui_clock::advance(16ms);
    EXPECT_FALSE(button.countProgress());
    EXPECT_NEAR(*button.heartProgress(), 0.56, 1e-9);
    ui_clock::advance(96ms);
    EXPECT_FALSE(button.heartProgress());

    refuse = true;
    tapAndSettle();
    EXPECT_FALSE(button.isLiked());
    EXPECT_EQ(button.count(), 4);
    EXPECT_FALSE(button.heartProgress());

    refuse = false;
    button.setAnimationMs(0);
    tapAndSettle();
    EXPECT_TRUE(button.isLiked());
    EXPECT_FALSE(button.heartProgress());
    EXPECT_EQ(ui_clock::pendingCount(), 0);
}

// A tap during an animation starts it again from the count shown; the earlier frames stop.
TEST_F(LikeButtonAnimation, ATapDuringTheAnimationStartsItAgain)
{
    button.setState(false, 7);
    tapAndSettle();
    ui_clock::advance(304ms);
    tapAndSettle();
    EXPECT_EQ(button.count(), 7);
    EXPECT_DOUBLE_EQ(*button.heartProgress(), 0.0);
    EXPECT_EQ(places(button.rollingDigits(), true), QStringLiteral("8*"));
    ui_clock::advance(992ms);
    EXPECT_NEAR(*button.heartProgress(), 0.992, 1e-9);
    ui_clock::advance(16ms);
    EXPECT_FALSE(button.heartProgress());
    EXPECT_EQ(ui_clock::pendingCount(), 0);
}

} // namespace like_button_test
