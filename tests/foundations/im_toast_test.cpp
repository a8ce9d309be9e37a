#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include "app/utils/im_toast.h"
#include "app/utils/text_toast.h"
#include "app/utils/ui_clock.h"
#include "tests/support/foundations_task_runner.h"

namespace im_toast_test {

using namespace std::chrono_literals;

namespace {

// A window with a button under the whole overlay area, the way a page lies under the toast layer. Time
// runs on the manual clock: the test moves it and nothing waits real time.
class IMToastTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui_clock::setManual(true);
        IMToast::displayDuration = kDuration;
        window.resize(400, 300);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        button = new QPushButton(QStringLiteral("under"), &window);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        layout->addWidget(button);
        window.show();
        ASSERT_TRUE(test_wait::forExposed(&window));
        IMToast::setOverlayHost(&window);
    }
    // Back to real time: whatever still waits on the manual clock finishes now, not never.
    void TearDown() override { ui_clock::setManual(false); }

    static constexpr std::chrono::milliseconds kDuration{1500};
    QWidget window;
    QPushButton *button = nullptr;
};

// Completion flag of a task the test starts without awaiting, with the manual time it completed at.
struct Watch {
    std::shared_ptr<bool> done = std::make_shared<bool>(false);
    std::shared_ptr<qint64> at = std::make_shared<qint64>(-1);
};

QCoro::Task<void> watch(QCoro::Task<void> task, Watch w)
{
    co_await std::move(task);
    *w.at = ui_clock::manualNow().count();
    *w.done = true;
}

} // namespace

TEST_F(IMToastTest, ShowsOverTheHostAndLeavesAfterItsTime)
{
    Watch w;
    auto t = watch(IMToast::showToast(QStringLiteral("已复制")), w);

    QWidget *toast = IMToast::currentToast();
    ASSERT_NE(toast, nullptr);
    EXPECT_TRUE(toast->isVisible());
    EXPECT_EQ(toast->parentWidget(), &window);
    EXPECT_EQ(IMToast::currentText(), "已复制");
    // Centred, kept inside the host.
    EXPECT_EQ(toast->geometry().center().x(), window.rect().center().x());
    EXPECT_TRUE(QRect(16, 16, 400 - 32, 300 - 32).contains(toast->geometry()));

    // Still there a moment before its time, gone at its time; the caller's wait ends with it.
    ui_clock::advance(kDuration - 1ms);
    EXPECT_EQ(IMToast::currentToast(), toast);
    EXPECT_FALSE(*w.done);
    ui_clock::advance(1ms);
    EXPECT_EQ(IMToast::currentToast(), nullptr);
    EXPECT_TRUE(*w.done);
    EXPECT_EQ(*w.at, kDuration.count());
}

TEST_F(IMToastTest, ANewToastReplacesTheShowingOneAndKeepsItsOwnTime)
{
    Watch first;
    auto t1 = watch(IMToast::showToast(QStringLiteral("A")), first);
    QPointer<QWidget> a = IMToast::currentToast();
    // The second toast comes a third of the display time later.
    ui_clock::advance(kDuration / 3);
    Watch second;
    auto t2 = watch(IMToast::showToast(QStringLiteral("B")), second);
    QPointer<QWidget> b = IMToast::currentToast();

    EXPECT_NE(a.data(), b.data());
    EXPECT_TRUE(!a || !a->isVisible()); // gone at once
    EXPECT_EQ(IMToast::currentText(), "B");

    // A's time ends first: its caller's wait ends, and B stays.
    ui_clock::advance(kDuration - kDuration / 3);
    EXPECT_TRUE(*first.done);
    EXPECT_EQ(*first.at, kDuration.count());
    EXPECT_EQ(IMToast::currentToast(), b.data());
    EXPECT_EQ(IMToast::currentText(), "B");
    EXPECT_FALSE(*second.done);

    // B leaves after its own full time.
    ui_clock::advance(kDuration / 3 - 1ms);
    EXPECT_EQ(IMToast::currentToast(), b.data());
    ui_clock::advance(1ms);
    EXPECT_EQ(IMToast::currentToast(), nullptr);
    EXPECT_TRUE(*second.done);
    EXPECT_EQ(*second.at, (kDuration / 3 + kDuration).count());
}

TEST_F(IMToastTest, OnlyTheLastOfThreeRemainsUntilItsOwnEnd)
{
    IMToast::showError(QStringLiteral("one"));
    ui_clock::advance(100ms);
    IMToast::showError(QStringLiteral("two"));
    ui_clock::advance(100ms);
    IMToast::showError(QStringLiteral("three"));
    test_wait::drain(); // the replaced ones are deleted later

    const auto visibleToasts = [&] {
        int n = 0;
        for (auto *w : window.findChildren<QWidget *>())
            n += (w->isVisible() && w->findChild<QLabel *>() && w != button) ? 1 : 0;
        return n;
    };
    EXPECT_EQ(visibleToasts(), 1);
    EXPECT_EQ(IMToast::currentText(), "three");
    ui_clock::advance(kDuration - 1ms);
    EXPECT_EQ(IMToast::currentText(), "three");
    ui_clock::advance(1ms);
    EXPECT_EQ(IMToast::currentToast(), nullptr);
}

TEST_F(IMToastTest, ShowErrorCompletesAtOnce)
{
    auto task = IMToast::showError(QStringLiteral("网络错误"));
    EXPECT_TRUE(task.isReady());
    EXPECT_EQ(IMToast::currentText(), "网络错误");

    auto waiting = IMToast::showToast(QStringLiteral("x"));
    EXPECT_FALSE(waiting.isReady());
}

TEST_F(IMToastTest, ClicksPassThroughTheToast)
{
    QSignalSpy clicked(button, &QPushButton::clicked);
    IMToast::showError(QStringLiteral("a rather long text that covers the middle of the window"));
    QWidget *toast = IMToast::currentToast();
    ASSERT_NE(toast, nullptr);
    const QPoint centre = toast->geometry().center();
    EXPECT_EQ(window.childAt(centre), button);

    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, centre);
    ASSERT_TRUE(test_wait::forSpy(clicked, 1));
    EXPECT_EQ(IMToast::currentToast(), toast); // a click does not dismiss it
}

TEST_F(IMToastTest, LongTextWrapsInsideTheMargins)
{
    const QString text = QString(QStringLiteral("很长的提示文字")).repeated(30);
    IMToast::showError(text);
    QWidget *toast = IMToast::currentToast();
    ASSERT_NE(toast, nullptr);
    EXPECT_LE(toast->width(), 400 - 32);
    EXPECT_GT(toast->height(), toast->fontMetrics().height() * 2); // several lines
    EXPECT_EQ(toast->findChild<QLabel *>()->textFormat(), Qt::PlainText);
}

TEST_F(IMToastTest, WithoutHostNothingIsShownAndTheTaskFails)
{
    IMToast::setOverlayHost(nullptr);
    EXPECT_THROW(foundations_test::run(IMToast::showToast(QStringLiteral("x"))), ToastHostMissingError);
    EXPECT_THROW(foundations_test::run(IMToast::showError(QStringLiteral("x"))), ToastHostMissingError);
    EXPECT_EQ(IMToast::currentToast(), nullptr);
}

TEST_F(IMToastTest, TextToastStaysOverTheCallingPageForItsTime)
{
    QSignalSpy clicked(button, &QPushButton::clicked);

    TextToast::show(button, QStringLiteral("第一"));
    TextToast::show(button, QStringLiteral("第二"));
    QWidget *toast = TextToast::current(button);
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->parentWidget(), button);
    EXPECT_EQ(toast->findChild<QLabel *>()->text(), "第二");

    const QPoint centre = button->mapTo(&window, toast->geometry().center());
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, centre);
    ASSERT_TRUE(test_wait::forSpy(clicked, 1));

    // The kit's 3 s: there just before, gone at the time.
    ui_clock::advance(TextToast::kDefaultDisplayDuration - 1ms);
    EXPECT_EQ(TextToast::current(button), toast);
    ui_clock::advance(1ms);
    EXPECT_EQ(TextToast::current(button), nullptr);
    TextToast::show(nullptr, QStringLiteral("ignored")); // no page: nothing happens
}

TEST(UiClock, ManualTimeRunsCallbacksInDueOrderAndReleasesTheRestWhenSwitchedOff)
{
    ui_clock::setManual(true);
    std::vector<int> order;
    auto *context = new QObject;
    ui_clock::singleShot(30ms, nullptr, [&] { order.push_back(30); });
    ui_clock::singleShot(10ms, nullptr, [&] {
        order.push_back(10);
        // Armed while running: due within the same step, so it runs in it.
        ui_clock::singleShot(5ms, nullptr, [&] { order.push_back(15); });
    });
    ui_clock::singleShot(10ms, context, [&] { order.push_back(11); }); // same time: order of arming
    ui_clock::singleShot(100ms, nullptr, [&] { order.push_back(100); });
    delete context;
    ui_clock::singleShot(20ms, nullptr, [&] { order.push_back(20); });
    {
        QObject shortLived;
        ui_clock::singleShot(20ms, &shortLived, [&] { order.push_back(-2); }); // its context is gone by then
    }
    ui_clock::advance(9ms);
    EXPECT_TRUE(order.empty());
    ui_clock::advance(21ms);
    EXPECT_EQ(order, (std::vector<int>{10, 15, 20, 30}));
    EXPECT_EQ(ui_clock::manualNow(), 30ms);

    Watch slept;
    auto t = watch(ui_clock::sleep(50ms), slept);
    EXPECT_FALSE(*slept.done);
    // Back to real time: what is left runs at once, so no sleeping coroutine is left behind.
    ui_clock::setManual(false);
    EXPECT_TRUE(*slept.done);
    EXPECT_EQ(order, (std::vector<int>{10, 15, 20, 30, 100}));
    EXPECT_EQ(ui_clock::pendingCount(), 0);
}

} // namespace im_toast_test
