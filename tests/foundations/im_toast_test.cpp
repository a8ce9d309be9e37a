#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include "app/utils/im_toast.h"
#include "app/utils/text_toast.h"
#include "tests/support/foundations_task_runner.h"

using namespace std::chrono_literals;

namespace {

// A window with a button under the whole overlay area, the way a page lies under the toast layer.
class IMToastTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedDuration = IMToast::displayDuration;
        IMToast::displayDuration = kDuration;
        window.resize(400, 300);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        button = new QPushButton(QStringLiteral("under"), &window);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        layout->addWidget(button);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        IMToast::setOverlayHost(&window);
    }
    void TearDown() override
    {
        // Let the last toast expire so no test sees another's toast.
        (void)QTest::qWaitFor([] { return IMToast::currentToast() == nullptr; }, 5000);
        IMToast::setOverlayHost(nullptr);
        IMToast::displayDuration = savedDuration;
    }

    static constexpr std::chrono::milliseconds kDuration{300};
    std::chrono::milliseconds savedDuration{};
    QWidget window;
    QPushButton *button = nullptr;
};

// Completion flag of a task the test starts without awaiting.
struct Watch {
    std::shared_ptr<bool> done = std::make_shared<bool>(false);
    std::shared_ptr<qint64> at = std::make_shared<qint64>(-1);
};

QCoro::Task<void> watch(QCoro::Task<void> task, Watch w, const QElapsedTimer *clock)
{
    co_await std::move(task);
    *w.at = clock->elapsed();
    *w.done = true;
}

} // namespace

TEST_F(IMToastTest, ShowsOverTheHostAndLeavesAfterItsTime)
{
    QElapsedTimer clock;
    clock.start();
    Watch w;
    auto t = watch(IMToast::showToast(QStringLiteral("已复制")), w, &clock);

    QWidget *toast = IMToast::currentToast();
    ASSERT_NE(toast, nullptr);
    EXPECT_TRUE(toast->isVisible());
    EXPECT_EQ(toast->parentWidget(), &window);
    EXPECT_EQ(IMToast::currentText(), "已复制");
    // Centred, kept inside the host.
    EXPECT_EQ(toast->geometry().center().x(), window.rect().center().x());
    EXPECT_TRUE(QRect(16, 16, 400 - 32, 300 - 32).contains(toast->geometry()));

    ASSERT_TRUE(QTest::qWaitFor([] { return IMToast::currentToast() == nullptr; }, 5000));
    EXPECT_GE(clock.elapsed(), kDuration.count());
    ASSERT_TRUE(QTest::qWaitFor([&] { return *w.done; }, 5000));
    EXPECT_GE(*w.at, kDuration.count());
}

TEST_F(IMToastTest, ANewToastReplacesTheShowingOneAndKeepsItsOwnTime)
{
    QElapsedTimer clock;
    clock.start();
    Watch first;
    auto t1 = watch(IMToast::showToast(QStringLiteral("A")), first, &clock);
    QPointer<QWidget> a = IMToast::currentToast();
    // The second toast comes a while later (a third of the display time).
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock.elapsed() >= kDuration.count() / 3; }, 5000));
    const qint64 secondAt = clock.elapsed();
    auto t2 = IMToast::showToast(QStringLiteral("B"));
    QPointer<QWidget> b = IMToast::currentToast();

    EXPECT_NE(a.data(), b.data());
    EXPECT_TRUE(!a || !a->isVisible()); // gone at once
    EXPECT_EQ(IMToast::currentText(), "B");

    // A's timer fires first and must not take B down: B leaves only after its own full time.
    ASSERT_TRUE(QTest::qWaitFor([&] { return *first.done; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([] { return IMToast::currentToast() == nullptr; }, 5000));
    EXPECT_GE(clock.elapsed() - secondAt, kDuration.count());
    // The replaced toast's task still took its full time.
    EXPECT_GE(*first.at, kDuration.count());
}

TEST_F(IMToastTest, OnlyTheLastOfThreeRemainsUntilItsOwnEnd)
{
    QElapsedTimer clock;
    clock.start();
    IMToast::showError(QStringLiteral("one"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock.elapsed() >= 100; }, 5000));
    IMToast::showError(QStringLiteral("two"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock.elapsed() >= 200; }, 5000));
    const qint64 thirdAt = clock.elapsed();
    IMToast::showError(QStringLiteral("three"));

    const auto visibleToasts = [&] {
        int n = 0;
        for (auto *w : window.findChildren<QWidget *>())
            n += (w->isVisible() && w->findChild<QLabel *>() && w != button) ? 1 : 0;
        return n;
    };
    EXPECT_EQ(visibleToasts(), 1);
    EXPECT_EQ(IMToast::currentText(), "three");
    ASSERT_TRUE(QTest::qWaitFor([] { return IMToast::currentToast() == nullptr; }, 5000));
    EXPECT_GE(clock.elapsed() - thirdAt, kDuration.count());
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return clicked.count() == 1; }, 2000));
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
    const auto saved = TextToast::displayDuration;
    TextToast::displayDuration = 400ms;
    QSignalSpy clicked(button, &QPushButton::clicked);

    QElapsedTimer clock;
    clock.start();
    TextToast::show(button, QStringLiteral("第一"));
    TextToast::show(button, QStringLiteral("第二"));
    QWidget *toast = TextToast::current(button);
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->parentWidget(), button);
    EXPECT_EQ(toast->findChild<QLabel *>()->text(), "第二");

    const QPoint centre = button->mapTo(&window, toast->geometry().center());
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, centre);
    ASSERT_TRUE(QTest::qWaitFor([&] { return clicked.count() == 1; }, 2000));

    ASSERT_TRUE(QTest::qWaitFor([&] { return TextToast::current(button) == nullptr; }, 5000));
    EXPECT_GE(clock.elapsed(), 400);
    TextToast::show(nullptr, QStringLiteral("ignored")); // no page: nothing happens
    TextToast::displayDuration = saved;
}
