// The SMS code button's countdown, on the UI clock moved by hand.
#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>

#include <chrono>
#include <memory>

#include "app/router/navigator.h"
#include "app/utils/shared_outcome.h"
#include "app/utils/ui_clock.h"
#include "app/views/auth/widgets/pill_button.h"
#include "app/views/auth/widgets/sms_code_button.h"
#include "tests/support/wait_until.h"

namespace sms_code_button_test {

using namespace std::chrono_literals;

namespace {

// A button on a page of a navigator; its requests are counted and answered as the test says.
class SmsCodeButtonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui_clock::setManual(true);
        Navigator::setTransitionDurationMs(0);
        window = std::make_unique<QWidget>();
        window->resize(400, 300);
        nav = new Navigator(window.get());
        nav->resize(400, 300);
        nav->pushPage(new QWidget, Navigator::Transition::none);
        page = new QWidget;
        button = new SmsCodeButton(page);
        button->setRequest([this] { return precheckAnswer; },
                           [this]() -> QCoro::Task<bool> {
                               ++requests;
                               co_return answer;
                           });
        nav->pushPage(page, Navigator::Transition::none);
    }

    void TearDown() override
    {
        window.reset();
        ui_clock::setManual(false);
    }

    // Taps and lets the request's answer arrive.
    void tap()
    {
        QTest::mouseClick(button, Qt::LeftButton);
        test_wait::drain(4);
    }

    std::unique_ptr<QWidget> window;
    Navigator *nav = nullptr;
    QWidget *page = nullptr;
    QPointer<SmsCodeButton> button;
    int requests = 0;
    bool answer = true;
    bool precheckAnswer = true;
};

} // namespace

TEST_F(SmsCodeButtonTest, ASuccessCountsFromFiftyNineToZeroAndIsReadySixtyOneSecondsLater)
{
    const QColor full = PillButton::primary(true);
    const QColor dimmed = PillButton::primary(false);
    EXPECT_EQ(button->text(), QStringLiteral("获取验证码"));
    EXPECT_EQ(button->color(), full);

    tap();
    ASSERT_EQ(requests, 1);
    EXPECT_TRUE(button->ticking());
    // The first second still reads the idle text, yet a tap sends nothing.
    EXPECT_EQ(button->text(), QStringLiteral("获取验证码"));
    tap();
    EXPECT_EQ(requests, 1);

    struct Step {
        std::chrono::milliseconds at; // since the success
        const char *text;
        bool full;
    };
    const Step steps[] = {
        {999ms, "获取验证码", true},   {1000ms, "59s后重发", false}, {2000ms, "58s后重发", false},
        {59000ms, "1s后重发", false},  {60000ms, "0s后重发", false}, {60999ms, "0s后重发", false},
        {61000ms, "获取验证码", true},
    };
    std::chrono::milliseconds now{0};
    for (const Step &step : steps) {
        ui_clock::advance(step.at - now);
        now = step.at;
        SCOPED_TRACE(step.at.count());
        EXPECT_EQ(button->text(), QString::fromUtf8(step.text));
        EXPECT_EQ(button->color(), step.full ? full : dimmed);
        if (step.at < 61000ms) {
            tap();
            EXPECT_EQ(requests, 1) << "a tap while the count runs sends nothing";
        }
    }
    EXPECT_FALSE(button->ticking());
    EXPECT_EQ(button->countdown(), 60);
    EXPECT_EQ(ui_clock::pendingCount(), 0);

    // Ready again: the next tap asks once more.
    tap();
    EXPECT_EQ(requests, 2);
}

TEST_F(SmsCodeButtonTest, ARefusalOrAFailedCheckLeavesTheButtonIdleAndReady)
{
    answer = false;
    tap();
    EXPECT_EQ(requests, 1);
    EXPECT_FALSE(button->ticking());
    EXPECT_EQ(ui_clock::pendingCount(), 0);
    ui_clock::advance(1000ms);
    EXPECT_EQ(button->text(), QStringLiteral("获取验证码"));
    // At once ready for another try.
    tap();
    EXPECT_EQ(requests, 2);

    // The page's check refuses: no request at all.
    precheckAnswer = false;
    answer = true;
    tap();
    EXPECT_EQ(requests, 2);
    EXPECT_FALSE(button->ticking());
}

TEST_F(SmsCodeButtonTest, LeavingThePageStopsTheTick)
{
    tap();
    ui_clock::advance(3000ms);
    EXPECT_EQ(button->text(), QStringLiteral("57s后重发"));
    ASSERT_EQ(ui_clock::pendingCount(), 1);

    ASSERT_TRUE(nav->pop());
    test_wait::until([&] { return button.isNull(); }, 2000);
    ASSERT_TRUE(button.isNull());
    // The armed tick finds its button gone and arms nothing more.
    ui_clock::advance(120s);
    EXPECT_EQ(ui_clock::pendingCount(), 0);
    EXPECT_EQ(requests, 1);
}

TEST_F(SmsCodeButtonTest, ATapWhileTheRequestRunsSendsNothingMore)
{
    SharedOutcome<bool> gate;
    int asked = 0;
    button->setRequest(nullptr, [&]() -> QCoro::Task<bool> {
        ++asked;
        SharedOutcome<bool> waiting = gate;
        const bool sent = co_await waiting;
        co_return sent;
    });
    tap();
    tap();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(button->requesting());
    gate.complete(true);
    test_wait::drain(4);
    EXPECT_FALSE(button->requesting());
    EXPECT_TRUE(button->ticking());
}

} // namespace sms_code_button_test
