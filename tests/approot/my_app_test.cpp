#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "tests/support/approot_test_support.h"

#include "app/components/overlay_host.h"
#include "app/my_app.h"
#include "app/router/navigator.h"
#include "app/theme/theme_manager.h"
#include "app/utils/im_toast.h"
#include "app/utils/in_memory_secure_store.h"
#include "app/utils/sp_util.h"
#include "app/views/auth/login_help.h"
#include "app/views/auth/privacy_consent_initializer.h"
#include "app/views/auth/youth_mode_guard.h"
#include "app/views/chat/chat_vm.h"
#include "app/views/message/message_cleanup_sync.h"
#include "app/provider/user_info_vm.h"
#include "app/utils/locale_tool.h"
#include "engine/services/audio_playback_service.h"
#include "l10n/s.h"
#include "tests/support/foundations_task_runner.h"

namespace {

class FakePlayer : public AudioPlaybackService
{
public:
    int stops = 0;
    void play(const QUrl &, bool) override {}
    void pause() override {}
    void resume() override {}
    void stop() override { ++stops; }
    void seek(qint64) override {}
    void setVolume(double) override {}
    State state() const override { return State::Playing; }
    QUrl source() const override { return {}; }
    qint64 positionMs() const override { return 0; }
    qint64 durationMs() const override { return 0; }
};

class MyAppTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Navigator::setTransitionDurationMs(0);
        SpUtil::resetForTest(dir.filePath("prefs.ini"), std::make_unique<InMemorySecureStore>());
        MyApp::resetLifecycleStateForTest();
        PrivacyConsentInitializer::resetForTest();
        waitingCalls = 0;
        MyApp::waitingCallOpener = [this]() -> QCoro::Task<void> {
            ++waitingCalls;
            co_return;
        };
    }
    void TearDown() override
    {
        MyApp::waitingCallOpener = nullptr;
        PrivacyConsentInitializer::resetForTest();
        MyApp::resetLifecycleStateForTest();
        ChatVM::instance().voicePlayers.clear();
        Navigator::setTransitionDurationMs(300);
    }

    QTemporaryDir dir;
    int waitingCalls = 0;
};

} // namespace

TEST_F(MyAppTest, CurrentContextIsTheRootNavigatorOnlyWhileMounted)
{
    EXPECT_EQ(MyApp::currentContext(), nullptr) << "no root yet: callers skip their UI step";
    {
        MyApp app;
        ASSERT_NE(app.navigator(), nullptr);
        EXPECT_EQ(MyApp::currentContext(), app.navigator());
        EXPECT_EQ(Navigator::root(), app.navigator());
        EXPECT_EQ(app.navigator()->depth(), 1);
        EXPECT_NE(qobject_cast<LoginHelp *>(app.navigator()->topPage()), nullptr) << "starts on /loginHelp";
        EXPECT_EQ(app.windowTitle(), "Telvi");

        // overlay host outermost, the youth-mode guard inside it, the navigator inside that
        EXPECT_EQ(app.navigator()->parentWidget(), app.youthModeGuard());
        EXPECT_EQ(app.youthModeGuard()->parentWidget(), app.overlayHost());
        EXPECT_EQ(IMToast::overlayHost(), app.overlayHost());
    }
    EXPECT_EQ(MyApp::currentContext(), nullptr);
    EXPECT_EQ(IMToast::overlayHost(), nullptr);
}

TEST_F(MyAppTest, PausedStopsVoicePlayersWhileInactiveAndHiddenDoNot)
{
    MyApp app;
    FakePlayer a;
    FakePlayer b;
    ChatVM::instance().voicePlayers.insert("m1", &a);
    ChatVM::instance().voicePlayers.insert("m2", nullptr); // a message without a player
    ChatVM::instance().voicePlayers.insert("m3", &b);

    app.didChangeAppLifecycleState(AppLifecycleState::inactive);
    app.didChangeAppLifecycleState(AppLifecycleState::hidden);
    EXPECT_EQ(a.stops + b.stops, 0);
    EXPECT_EQ(MyApp::appLifecycleState(), AppLifecycleState::hidden);

    app.didChangeAppLifecycleState(AppLifecycleState::paused);
    EXPECT_EQ(a.stops, 1);
    EXPECT_EQ(b.stops, 1);
    EXPECT_EQ(MyApp::appLifecycleState(), AppLifecycleState::paused);
}

TEST_F(MyAppTest, ResumeSyncsAndChecksWaitingCallsOnlyAfterConsentInitialisation)
{
    MyApp app;
    // The cleanup runs only for a signed-in user.
    UserInfoVm::instance().patchCurrentUser([](AuthedInfo &u) { u.user_uid = QStringLiteral("u1"); });
    const int cleanupRuns = MessageCleanupSync::instance().runCount();

    app.didChangeAppLifecycleState(AppLifecycleState::paused);
    app.didChangeAppLifecycleState(AppLifecycleState::resumed);
    WAIT_EQ(MessageCleanupSync::instance().runCount(), cleanupRuns + 1, 2000);
    QTest::qWait(0);
    EXPECT_EQ(waitingCalls, 0) << "the launch page is still open: no waiting-call check";

    PrivacyConsentInitializer::markInitialized();
    app.didChangeAppLifecycleState(AppLifecycleState::paused);
    app.didChangeAppLifecycleState(AppLifecycleState::resumed);
    WAIT_EQ(waitingCalls, 1, 2000);
    // forced: runs again although the last run began moments ago
    WAIT_EQ(MessageCleanupSync::instance().runCount(), cleanupRuns + 2, 2000);

    app.didChangeAppLifecycleState(AppLifecycleState::inactive);
    app.didChangeAppLifecycleState(AppLifecycleState::hidden);
    QTest::qWait(0);
    EXPECT_EQ(waitingCalls, 1) << "only resumed checks";
    UserInfoVm::instance().logout();
}

TEST_F(MyAppTest, WindowStateChangesPassThroughTheStatesInOrder)
{
    MyApp app;
    QSignalSpy spy(&app, &MyApp::lifecycleStateChanged);
    app.show();
    QApplication::setActiveWindow(&app);
    WAIT_TRUE(app.isActiveWindow(), 2000);
    spy.clear();

    app.hide();
    WAIT_EQ(MyApp::appLifecycleState(), AppLifecycleState::paused, 2000);
    std::vector<AppLifecycleState> seen;
    for (const auto &args : spy)
        seen.push_back(args.at(0).value<AppLifecycleState>());
    const std::vector<AppLifecycleState> down = {AppLifecycleState::inactive, AppLifecycleState::hidden,
                                                 AppLifecycleState::paused};
    EXPECT_EQ(seen, down);

    spy.clear();
    app.show();
    QApplication::setActiveWindow(&app);
    WAIT_EQ(MyApp::appLifecycleState(), AppLifecycleState::resumed, 2000);
    EXPECT_EQ(spy.last().at(0).value<AppLifecycleState>(), AppLifecycleState::resumed);
    EXPECT_EQ(spy.first().at(0).value<AppLifecycleState>(), AppLifecycleState::hidden);
}

TEST_F(MyAppTest, ThemeModeIsAppliedAndRestoredAtStart)
{
    {
        MyApp first;
        EXPECT_EQ(first.palette().color(QPalette::Window), QColor("#F2F3F5"));
        first.themeManager()->setMode(ThemeManager::ThemeMode::dark);
        EXPECT_EQ(first.palette().color(QPalette::Window), QColor(Qt::black));
    }
    MyApp second;
    EXPECT_EQ(second.themeManager()->mode(), ThemeManager::ThemeMode::dark);
    EXPECT_EQ(second.palette().color(QPalette::Window), QColor(Qt::black));
    EXPECT_TRUE(second.property("darkTheme").toBool());
}

TEST_F(MyAppTest, EscapeWithoutFocusPopsTheRootNavigator)
{
    MyApp app;
    app.navigator()->pushPage(new QWidget);
    ASSERT_EQ(app.navigator()->depth(), 2);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&app, &press);
    EXPECT_EQ(app.navigator()->depth(), 1);
}

namespace {
// Counts the language-change notices a page receives.
class LanguageProbe : public QWidget
{
public:
    int changes = 0;

protected:
    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::LanguageChange)
            ++changes;
        QWidget::changeEvent(event);
    }
};
} // namespace

TEST_F(MyAppTest, StoredLanguageIsAppliedAfterStartAndPagesAreToldToRetranslate)
{
    const QString zhText = S::current()->complete();
    foundations_test::run(SpUtil::saveLanguageType(QStringLiteral("en")));
    MyApp app;
    WAIT_TRUE(S::current()->complete() != zhText, 3000);
    EXPECT_EQ(LocaleTool::instance().locale().languageCode, "en");

    // The settings' language page switches back while a page is open.
    auto *probe = new LanguageProbe;
    app.navigator()->pushPage(probe);
    foundations_test::run(SpUtil::saveLanguageType(QStringLiteral("zh")));
    LocaleTool::instance().setLocale(QStringLiteral("zh"));
    EXPECT_EQ(S::current()->complete(), zhText);
    EXPECT_EQ(LocaleTool::instance().locale().countryCode.value_or(QString()), "CN");
    EXPECT_EQ(probe->changes, 1) << "each open page is told once to re-read its texts";
}

TEST_F(MyAppTest, ToastsAndTheLoadingOverlayLieAboveDialogsOfTheRoot)
{
    MyApp app;
    app.resize(800, 600);
    app.show();
    auto *dialog = new QLabel("dialog");
    app.navigator()->showDialogEntry(dialog);
    auto toast = IMToast::showError(QStringLiteral("注意"));
    QWidget *shown = IMToast::currentToast();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->parentWidget(), app.overlayHost());
    const QObjectList order = app.overlayHost()->children(); // bottom to top
    EXPECT_GT(order.indexOf(shown), order.indexOf(app.youthModeGuard())) << "the toast is stacked above the pages";
    EXPECT_TRUE(shown->isVisible());
}
