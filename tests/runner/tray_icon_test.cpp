/*
 * Checks TrayIcon against a fake backend that records the calls it receives, so the tests can read
 * what the notification area was told. TrayFixture shows a window and builds a tray over such a
 * backend; tests then change the count, activate the icon or make the host restart or vanish, and
 * look at the last call, the window and the blink timer. The tray owns the backend, and the
 * fixture's raw pointer to it is valid only while the tray lives. The blink period is static and
 * shared by all trays, so the test class saves and restores it around each test.
 */
#include "runner/tray_icon.h"

#include "fake_tray_backend.h"
#include "runner/tray_text.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace tray_icon_test {

namespace {

QImage baseImage()
{
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0x20, 0x60, 0xA0));
    return image;
}

// A plain struct rather than the test class, so that one test can build several trays, with or
// without a host or an image.
struct TrayFixture {
    explicit TrayFixture(bool hostPresent = true, QImage base = baseImage())
    {
        auto fakeBackend = std::make_unique<FakeTrayBackend>();
        // Set before the tray is built, because the TrayIcon constructor already tries to add the
        // icon.
        fakeBackend->hostPresent = hostPresent;
        // Taken before the move below, which empties the unique_ptr.
        backend = fakeBackend.get();
        window.resize(200, 100);
        window.show();
        tray = std::make_unique<TrayIcon>(&window, std::move(fakeBackend), base);
    }

    // QImage compares by content, so these two tell the phases apart only because the badge image
    // differs from the base, which the construction test checks.
    bool lastShowsBadge() const { return backend->last().icon == tray->badgeIcon(); }
    bool lastShowsBase() const { return backend->last().icon == tray->baseIcon(); }

    // The tray is declared last and so destroyed first, while the window it was given still
    // exists.
    QWidget window;
    FakeTrayBackend *backend = nullptr;
    std::unique_ptr<TrayIcon> tray;
};

class RunnerTrayIcon : public ::testing::Test {
protected:
    void SetUp() override { savedPeriod = TrayIcon::blinkPeriodMs; }
    // Runs even when an ASSERT leaves the test early, so a shortened period does not reach the
    // next test.
    void TearDown() override { TrayIcon::blinkPeriodMs = savedPeriod; }
    int savedPeriod = 0;
};

TEST_F(RunnerTrayIcon, ConstructionAddsThePlainIconWithTheProductName)
{
    TrayFixture f;
    ASSERT_EQ(f.backend->calls.size(), 1u);
    EXPECT_EQ(f.backend->last().op, FakeTrayBackend::Op::Add);
    EXPECT_TRUE(f.lastShowsBase());
    EXPECT_EQ(f.backend->last().tooltip, QStringLiteral("Telvi"));
    EXPECT_TRUE(f.tray->iconAdded());
    EXPECT_FALSE(f.tray->badgeIcon().isNull());
    EXPECT_NE(f.tray->badgeIcon(), f.tray->baseIcon());
}

// Counts 0 -> 5 -> (blink) -> 7 -> (blink) -> 0, as the notification area sees them.
TEST_F(RunnerTrayIcon, CountsDriveBadgeBlinkAndTooltip)
{
    TrayFixture f;
    enum Action { Count, Tick };
    struct Step {
        // `value` counts only for Count steps; a Tick ignores it. The other fields are the state
        // expected after the step.
        Action action;
        qint64 value;
        bool badge;
        bool timer;
        const char *tooltip;
    };
    const Step steps[] = {
        {Count, 5, true, true, "Telvi - 5 条未读"}, // the badge shows at once
        {Tick, 0, false, true, "Telvi - 5 条未读"},
        {Tick, 0, true, true, "Telvi - 5 条未读"},
        {Tick, 0, false, true, "Telvi - 5 条未读"},
        {Count, 7, false, true, "Telvi - 7 条未读"}, // no restart of the blink, phase kept
        {Tick, 0, true, true, "Telvi - 7 条未读"},
        {Count, 0, false, false, "Telvi"}, // plain icon back, timer stopped
    };
    int index = 0;
    for (const Step &step : steps) {
        const size_t before = f.backend->calls.size();
        if (step.action == Count) {
            f.tray->SetUnreadCount(step.value);
        } else {
            // Invoking the signal by hand would work on a stopped timer too, so the test first
            // makes sure that a real tick could happen here.
            ASSERT_TRUE(f.tray->blinkTimerRunning());
            // The timer's own signal, without waiting 550 ms.
            auto *timer = f.tray->findChild<QTimer *>();
            // QTimer's timeout is a private signal that outside code cannot emit, so it is invoked
            // by name. The direct call lets the effects be checked as soon as it returns.
            ASSERT_NE(timer, nullptr);
            ASSERT_TRUE(QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection));
        }
        // Each step must reach the backend exactly once, as a Modify: neither a repeated update
        // nor a second Add.
        ASSERT_EQ(f.backend->calls.size(), before + 1) << "step " << index;
        EXPECT_EQ(f.backend->last().op, FakeTrayBackend::Op::Modify) << "step " << index;
        EXPECT_EQ(f.tray->showingBadge(), step.badge) << "step " << index;
        EXPECT_EQ(f.lastShowsBadge(), step.badge) << "step " << index;
        EXPECT_EQ(f.tray->blinkTimerRunning(), step.timer) << "step " << index;
        EXPECT_EQ(f.backend->last().tooltip, QString::fromUtf8(step.tooltip)) << "step " << index;
        ++index;
    }
    EXPECT_FALSE(f.tray->findChild<QTimer *>()->isActive());
}

TEST_F(RunnerTrayIcon, BlinkTimerFlipsThePhaseByItself)
{
    // Set before the tray exists, so that its timer runs with 5 ms.
    TrayIcon::blinkPeriodMs = 5;
    TrayFixture f;
    f.tray->SetUnreadCount(2);
    ASSERT_TRUE(f.tray->showingBadge());
    EXPECT_EQ(f.tray->findChild<QTimer *>()->interval(), 5);
    // The wait sees the phase only when it polls, and two flips between polls look like none. The
    // test therefore asks for at least three seen changes within five seconds and does not measure
    // the rate.
    int flips = 0;
    bool lastPhase = true;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            if (f.tray->showingBadge() != lastPhase) {
                lastPhase = f.tray->showingBadge();
                ++flips;
            }
            return flips >= 3;
        },
        5000));
}

TEST_F(RunnerTrayIcon, DefaultBlinkPeriodIs550Ms)
{
    TrayFixture f;
    f.tray->SetUnreadCount(1);
    EXPECT_EQ(f.tray->findChild<QTimer *>()->interval(), 550);
}

TEST_F(RunnerTrayIcon, SameCountTwiceChangesNothing)
{
    TrayFixture f;
    f.tray->SetUnreadCount(4);
    const size_t calls = f.backend->calls.size();
    const bool phase = f.tray->showingBadge();
    f.tray->SetUnreadCount(4);
    // An unchanged count must not reach the backend at all, and the same holds below for 0 after
    // 0.
    EXPECT_EQ(f.backend->calls.size(), calls);
    EXPECT_EQ(f.tray->showingBadge(), phase);
    f.tray->SetUnreadCount(0);
    const size_t afterZero = f.backend->calls.size();
    f.tray->SetUnreadCount(0);
    EXPECT_EQ(f.backend->calls.size(), afterZero);
}

TEST_F(RunnerTrayIcon, FailedModifyAddsAgainAndFailedAddRetriesNextTime)
{
    TrayFixture f;
    f.backend->modifySucceeds = false;
    f.tray->SetUnreadCount(3);
    // The calls are the constructor's Add, the failed Modify and the Add that replaces it at once,
    // so the Modify is the last but one.
    ASSERT_GE(f.backend->calls.size(), 3u);
    EXPECT_EQ(f.backend->calls[f.backend->calls.size() - 2].op, FakeTrayBackend::Op::Modify);
    EXPECT_EQ(f.backend->last().op, FakeTrayBackend::Op::Add);
    EXPECT_EQ(f.backend->last().tooltip, QStringLiteral("Telvi - 3 条未读"));
    EXPECT_TRUE(f.lastShowsBadge());
    EXPECT_TRUE(f.tray->iconAdded());

    TrayFixture absent(false);
    EXPECT_FALSE(absent.tray->iconAdded());
    // Drops the constructor's failed Add, so that the one call counted below is UpdateIcon's own.
    absent.backend->calls.clear();
    EXPECT_FALSE(absent.tray->UpdateIcon());
    ASSERT_EQ(absent.backend->calls.size(), 1u);
    EXPECT_EQ(absent.backend->last().op, FakeTrayBackend::Op::Add); // not Modify: it was never added
    // The failed Add is made up for by the next update, once a host is there.
    absent.backend->hostPresent = true;
    EXPECT_TRUE(absent.tray->UpdateIcon());
    EXPECT_TRUE(absent.tray->iconAdded());
}

TEST_F(RunnerTrayIcon, WithoutIconImageNothingIsAddedAndCloseCloses)
{
    // A null image leaves nothing to show: no backend call is made, and a count of 9 does not
    // start the blink.
    TrayFixture f(true, QImage());
    EXPECT_TRUE(f.backend->calls.empty());
    EXPECT_TRUE(f.tray->badgeIcon().isNull());
    EXPECT_FALSE(f.tray->UpdateIcon());
    f.tray->SetUnreadCount(9);
    EXPECT_FALSE(f.tray->blinkTimerRunning());
    // False means the tray did not take the request over: the window is not hidden, and an
    // ordinary close can go ahead.
    EXPECT_FALSE(f.tray->HandleCloseRequest());
    EXPECT_TRUE(f.window.isVisible());
}

TEST_F(RunnerTrayIcon, CloseHidesOnlyWhileTheIconIsPresent)
{
    struct Case {
        const char *name;
        bool hostPresent;
        bool hides;
    };
    const Case cases[] = {{"tray host present", true, true}, {"no tray host", false, false}};
    for (const Case &c : cases) {
        TrayFixture f(c.hostPresent);
        EXPECT_EQ(f.tray->HandleCloseRequest(), c.hides) << c.name;
        EXPECT_EQ(f.window.isVisible(), !c.hides) << c.name;
    }
}

TEST_F(RunnerTrayIcon, HostRestartReAddsWithCurrentTooltipAndPhase)
{
    TrayFixture f;
    f.tray->SetUnreadCount(6);
    // With the earlier calls gone, the single call found below must be the Add caused by the
    // restart.
    f.backend->calls.clear();
    f.backend->restartHost();
    ASSERT_EQ(f.backend->calls.size(), 1u);
    EXPECT_EQ(f.backend->last().op, FakeTrayBackend::Op::Add);
    EXPECT_EQ(f.backend->last().tooltip, QStringLiteral("Telvi - 6 条未读"));
    // The phase is compared with the tray's own rather than a fixed value: the re-added icon has
    // to match whatever the blink shows.
    EXPECT_EQ(f.lastShowsBadge(), f.tray->showingBadge());
    EXPECT_TRUE(f.tray->iconAdded());
}

// The rule behind all three blocks: the window may stay hidden only while an icon is there to
// bring it back.
TEST_F(RunnerTrayIcon, LosingTheTrayWhileHiddenBringsTheWindowBack)
{
    {
        // The host comes back but the icon cannot be added: a hidden window would be lost.
        TrayFixture f;
        ASSERT_TRUE(f.tray->HandleCloseRequest());
        ASSERT_FALSE(f.window.isVisible());
        f.backend->hostPresent = false;
        f.backend->restartHost();
        EXPECT_FALSE(f.tray->iconAdded());
        EXPECT_TRUE(f.window.isVisible());
    }
    {
        // This time the host goes away for good, without a restart signal in which an Add could be
        // tried.
        TrayFixture f;
        ASSERT_TRUE(f.tray->HandleCloseRequest());
        f.backend->vanishHost();
        EXPECT_FALSE(f.tray->iconAdded());
        EXPECT_TRUE(f.window.isVisible());
        // With the icon gone the close button closes for real.
        EXPECT_FALSE(f.tray->HandleCloseRequest());
    }
    {
        TrayFixture f;
        f.window.hide();
        f.backend->restartHost(); // re-added fine: the window stays in the tray
        EXPECT_FALSE(f.window.isVisible());
    }
}

TEST_F(RunnerTrayIcon, ActivationAndMenuChoices)
{
    struct Case {
        const char *name;
        std::function<void(TrayFixture &)> act;
        bool visibleAfter;
        bool exitRequested;
    };
    const Case cases[] = {
        {"click", [](TrayFixture &f) { f.backend->activate(TrayBackend::Activation::Select); }, true, false},
        {"double click", [](TrayFixture &f) { f.backend->activate(TrayBackend::Activation::DoubleClick); },
         true, false},
        {"context", [](TrayFixture &f) { f.backend->activate(TrayBackend::Activation::Context); }, false,
         false},
        {"open", [](TrayFixture &f) { f.tray->HandleMenuChoice(TrayIcon::kMenuOpen); }, true, false},
        {"exit", [](TrayFixture &f) { f.tray->HandleMenuChoice(TrayIcon::kMenuExit); }, false, true},
        {"dismissed", [](TrayFixture &f) { f.tray->HandleMenuChoice(TrayIcon::kMenuDismissed); }, false,
         false},
    };
    for (const Case &c : cases) {
        TrayFixture f;
        // Every case starts with the window hidden in the tray, so a false `visibleAfter` means it
        // stayed hidden.
        ASSERT_TRUE(f.tray->HandleCloseRequest());
        QSignalSpy exits(f.tray.get(), &TrayIcon::exitRequested);
        c.act(f);
        EXPECT_EQ(f.window.isVisible(), c.visibleAfter) << c.name;
        // The count is read without running the event loop, so HandleMenuChoice has to emit
        // exitRequested before it returns.
        EXPECT_EQ(exits.count(), c.exitRequested ? 1 : 0) << c.name;
    }
}

TEST_F(RunnerTrayIcon, MenuOffersOpenAsDefaultThenExit)
{
    TrayFixture f;
    ASSERT_EQ(f.backend->menu, f.tray->menu());
    const QList<QAction *> actions = f.tray->menu()->actions();
    // The separator is an action too, which puts the exit entry at index 2.
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("打开主页面"));
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(actions[2]->text(), QStringLiteral("退出"));
    EXPECT_EQ(f.tray->menu()->defaultAction(), actions[0]);

    // Choosing from the menu acts once the menu is gone, like a posted message.
    ASSERT_TRUE(f.tray->HandleCloseRequest());
    actions[0]->trigger();
    EXPECT_FALSE(f.window.isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.window.isVisible(); }, 2000));

    // The spy exists before the trigger, and its wait runs the event loop that delivers the
    // delayed choice.
    QSignalSpy exits(f.tray.get(), &TrayIcon::exitRequested);
    actions[2]->trigger();
    EXPECT_TRUE(exits.wait(2000));
}

TEST_F(RunnerTrayIcon, DestructionStopsTheBlinkAndRemovesTheIcon)
{
    TrayFixture f;
    f.tray->SetUnreadCount(2);
    // A QPointer turns null when its object is deleted, so the last check proves that the timer is
    // gone and not merely stopped.
    QPointer<QTimer> timer = f.tray->findChild<QTimer *>();
    ASSERT_TRUE(timer && timer->isActive());
    bool backendDeleted = false;
    int deletes = 0;
    // The fake dies with the tray and cannot be asked afterwards, so it reports through these
    // locals, which outlive it. After the reset `f.backend` dangles and must not be used.
    f.backend->deleted = &backendDeleted;
    f.backend->deleteCount = &deletes;
    f.tray.reset();
    EXPECT_EQ(deletes, 1);
    EXPECT_TRUE(backendDeleted);
    EXPECT_TRUE(timer.isNull());
}

} // namespace

} // namespace tray_icon_test
