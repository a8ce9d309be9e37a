/*
 * Tests the application's root widget as a whole: what it mounts, and how it passes lifecycle
 * changes, theme, language, toasts and the unread count on to the rest of the program. The fixture
 * points the settings at a temporary directory before a MyApp is built, because the root takes its
 * stored theme and language from there. Collaborators of the root are reached through
 * MyApp::neighbours(), a shared set of functions into which tests put counters and recorders.
 * Lifecycle steps are either reported by calling didChangeAppLifecycleState directly or caused by
 * showing and hiding the window.
 */
#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "tests/support/approot_test_support.h"

#include "app/app_wiring.h"
#include "app/components/overlay_host.h"
#include "app/desktop/desktop_tray.h"
#include "app/generated/toolkit_locale.h"
#include "app/my_app.h"
#include "app/provider/user_info_vm.h"
#include "app/router/navigator.h"
#include "app/theme/theme_manager.h"
#include "app/utils/app_state.h"
#include "app/utils/im_toast.h"
#include "app/utils/in_memory_secure_store.h"
#include "app/utils/locale_tool.h"
#include "app/utils/sp_util.h"
#include "app/views/auth/login_help.h"
#include "app/views/auth/privacy_consent_initializer.h"
#include "app/views/chat/chat_vm.h"
#include "app/views/message/message_cleanup_sync.h"
#include "app/views/my/set/youth_mode_guard.h"
#include "engine/binary_messenger.h"
#include "engine/services/audio_playback_service.h"
#include "engine/standard_method_codec.h"
#include "l10n/s.h"
#include "tests/support/foundations_task_runner.h"

namespace my_app_test {

namespace {

// Counts stop() and does nothing else. It reports Playing even after a stop, so a caller that
// skips idle players would still stop it, and a repeated stop would show in the count.
class FakePlayer : public AudioPlaybackService {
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

class MyAppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Navigator::setTransitionDurationMs(0);
        // The root starts on a page of the route table, whose builders the app root installs.
        app_wiring::install();
        // Each test gets its own fixture and so its own directory, which makes the settings start
        // out empty. Two roots built within one test share the file, and the theme test relies on
        // that.
        SpUtil::resetForTest(dir.filePath("prefs.ini"), std::make_unique<InMemorySecureStore>());
        PrivacyConsentInitializer::resetForTest();
        // The app language as at a first start, whatever an earlier test chose.
        LocaleTool::instance().setLocale(QStringLiteral("zh"));
        waitingCalls = 0;
        MyApp::neighbours().openLatestWaitingCall = [this]() -> QCoro::Task<void> {
            ++waitingCalls;
            co_return;
        };
    }
    void TearDown() override
    {
        PrivacyConsentInitializer::resetForTest();
        // The map holds raw pointers to players on the finished test's stack, so they must not
        // stay behind in the singleton.
        ChatVM::instance().voicePlayers.clear();
        LocaleTool::instance().setLocale(QStringLiteral("zh"));
    }

    QTemporaryDir dir;
    int waitingCalls = 0;
};

} // namespace

// The inner block ends the root's life in the middle of the test. Both the current context and the
// toast host have to return to null then, or later callers would reach destroyed widgets.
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
    // The pause has to step over this null entry and still reach the player stored after it.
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

// The two jobs of a resume have different conditions. The cleanup needs a signed-in user and
// already runs on the launch page, while the waiting-call check also needs the consent
// initialisation. Hence the first resume raises only the run count, and the second raises both.
TEST_F(MyAppTest, ResumeSyncsAndChecksWaitingCallsOnlyAfterConsentInitialisation)
{
    MyApp app;
    // The cleanup runs only for a signed-in user.
    UserInfoVm::instance().patchCurrentUser([](AuthedInfo &u) { u.user_uid = QStringLiteral("u1"); });
    // The sync object is a singleton whose count carries over from earlier tests, so only the
    // difference from this start value means something.
    const int cleanupRuns = MessageCleanupSync::instance().runCount();

    app.didChangeAppLifecycleState(AppLifecycleState::paused);
    app.didChangeAppLifecycleState(AppLifecycleState::resumed);
    WAIT_EQ(MessageCleanupSync::instance().runCount(), cleanupRuns + 1, 2000);
    test_wait::drain();
    EXPECT_EQ(waitingCalls, 0) << "the launch page is still open: no waiting-call check";

    PrivacyConsentInitializer::markInitialized();
    // The first run fetches from the service; runs never overlap, so let it end before the next resume.
    WAIT_TRUE(!MessageCleanupSync::instance().isRunning(), 5000);
    app.didChangeAppLifecycleState(AppLifecycleState::paused);
    app.didChangeAppLifecycleState(AppLifecycleState::resumed);
    WAIT_EQ(waitingCalls, 1, 2000);
    // forced: runs again although the last run began moments ago
    WAIT_EQ(MessageCleanupSync::instance().runCount(), cleanupRuns + 2, 2000);

    app.didChangeAppLifecycleState(AppLifecycleState::inactive);
    app.didChangeAppLifecycleState(AppLifecycleState::hidden);
    test_wait::drain();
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
    // Drops the changes caused by the first showing, so the record below holds only the way down
    // from the active window.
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
    // The way back starts from paused, so hidden must be the first step and resumed the last; the
    // steps between them are left unchecked.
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
    // The first root is gone by now, so the dark mode must have outlived it. There is no wait
    // either: the mode and the palette have to be in place when the constructor returns.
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
    // The event goes to the root directly and the window is never shown, so no child has the focus
    // to handle the key first. sendEvent is synchronous, and the depth can be read at once.
    QApplication::sendEvent(&app, &press);
    EXPECT_EQ(app.navigator()->depth(), 1);
}

namespace {
// Counts the language-change notices a page receives.
class LanguageProbe : public QWidget {
public:
    int changes = 0;

protected:
    // Counting instead of setting a flag lets a test notice a page that is told twice about one
    // switch. The event still goes on to QWidget, whose own handling must not be lost.
    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::LanguageChange)
            ++changes;
        QWidget::changeEvent(event);
    }
};
} // namespace

namespace {
// A catalogue text as the given locale reads it (the current catalogue stays the one loaded last).
QString completeIn(const ToolkitLocale &locale)
{
    return S::load(locale)->complete();
}
const ToolkitLocale kZhCN{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")};
const ToolkitLocale kEnUS{QStringLiteral("en"), std::nullopt, QStringLiteral("US")};
} // namespace

TEST_F(MyAppTest, StoredLanguageIsAppliedAfterStartAndPagesAreToldToRetranslate)
{
    // Read both texts from the catalogues rather than from whatever an earlier test left current.
    const QString enText = completeIn(kEnUS);
    // Loading makes a catalogue current, so reading zh last leaves zh in place. The English text
    // awaited below can then come only from the stored language.
    const QString zhText = completeIn(kZhCN);
    ASSERT_NE(enText, zhText);
    foundations_test::run(SpUtil::saveLanguageType(QStringLiteral("en")));
    MyApp app;
    // The root applies the stored language some time after its constructor returns, hence the
    // wait. A later call to setLocale takes effect before it returns and is checked without one.
    WAIT_EQ(S::current()->complete(), enText, 3000);
    EXPECT_EQ(LocaleTool::instance().locale().languageCode, "en");
    EXPECT_EQ(S::of(app.navigator()->topPage())->complete(), enText) << "the root's scope follows";

    // The settings' language page switches back while a page is open.
    auto *probe = new LanguageProbe;
    // Pushed only after the start language has been applied, so the probe counts the switch back
    // to zh alone.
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
    // The guard contains the navigator and with it the pages and dialogs. A sibling that comes
    // later in the child list is painted on top, so a higher index puts the toast above all of
    // them.
    EXPECT_GT(order.indexOf(shown), order.indexOf(app.youthModeGuard()))
        << "the toast is stacked above the pages";
    EXPECT_TRUE(shown->isVisible());
}

namespace {

// A QCoro task starts running when it is called, so this one is complete before the caller
// receives it. Awaiting it does not suspend, and a journal can be compared right after the
// lifecycle call without waiting.
QCoro::Task<void> finished()
{
    co_return;
}

// Replaces every neighbour of the root with one that writes what it was asked into `journal`.
void recordNeighbours(QStringList &journal, bool consentInitialized)
{
    // A reference to the shared set, so the assignments below also reach a root that already
    // exists.
    MyAppNeighbours &n = MyApp::neighbours();
    n.youthModeLifecycle = [&journal](AppLifecycleState state) {
        journal << QStringLiteral("youthMode:%1").arg(static_cast<int>(state));
    };
    n.stopVoicePlayers = [&journal] { journal << QStringLiteral("stopVoicePlayers"); };
    n.syncSessions = [&journal](bool showLoading, bool quiet) {
        // arg() turns a bool into 0 or 1, which is why the expected texts read loading=0 and
        // quiet=1.
        journal << QStringLiteral("syncSessions(loading=%1, quiet=%2)").arg(showLoading).arg(quiet);
        return finished();
    };
    n.syncMessageCleanup = [&journal](bool force) {
        journal << QStringLiteral("syncMessageCleanup(force=%1)").arg(force);
        return finished();
    };
    n.consentInitialized = [consentInitialized] { return consentInitialized; };
    n.openLatestWaitingCall = [&journal] {
        journal << QStringLiteral("openLatestWaitingCall");
        return finished();
    };
}

QString youth(AppLifecycleState state)
{
    return QStringLiteral("youthMode:%1").arg(static_cast<int>(state));
}

} // namespace

// Comparing whole journals checks the order as well as the calls. A resume informs the youth mode
// first, then syncs sessions, forces the cleanup and, only after consent, looks for a waiting
// call. A pause also stops the voice players; the other three states reach the youth mode alone.
TEST_F(MyAppTest, LifecycleChangesCallTheNeighboursInOrder)
{
    struct Case {
        const char *what;
        AppLifecycleState state;
        bool consentInitialized;
        QStringList expected;
    };
    const QString quietSync = QStringLiteral("syncSessions(loading=0, quiet=1)");
    const QString forcedCleanup = QStringLiteral("syncMessageCleanup(force=1)");
    const std::vector<Case> cases = {
        {"resumed after the consent-time initialisation",
         AppLifecycleState::resumed,
         true,
         {youth(AppLifecycleState::resumed), quietSync, forcedCleanup,
          QStringLiteral("openLatestWaitingCall")}},
        {"resumed on the launch page",
         AppLifecycleState::resumed,
         false,
         {youth(AppLifecycleState::resumed), quietSync, forcedCleanup}},
        {"paused",
         AppLifecycleState::paused,
         true,
         {youth(AppLifecycleState::paused), QStringLiteral("stopVoicePlayers")}},
        {"inactive", AppLifecycleState::inactive, true, {youth(AppLifecycleState::inactive)}},
        {"hidden", AppLifecycleState::hidden, true, {youth(AppLifecycleState::hidden)}},
        {"detached", AppLifecycleState::detached, true, {youth(AppLifecycleState::detached)}},
    };
    // Built before the first journal is installed, so calls made by the constructor appear in none
    // of them.
    MyApp app;
    for (const Case &c : cases) {
        QStringList journal;
        recordNeighbours(journal, c.consentInitialized);
        app.didChangeAppLifecycleState(c.state);
        EXPECT_EQ(journal, c.expected) << c.what;
        EXPECT_EQ(MyApp::appLifecycleState(), c.state) << c.what;
        // The journal goes out of scope: nothing may write into it afterwards.
        MyApp::neighbours() = MyApp::defaultNeighbours();
    }
}

namespace {

// The tray channel of a messenger, as the host's tray sees it: every count published, in order.
class TrayRecorder {
public:
    TrayRecorder()
    {
        // The handler keeps this, so a recorder must stay where it was built and not be copied or
        // moved. Each message is answered, even an unexpected one, so that the sender is not left
        // waiting; the −1 stored for such a message makes the comparison with the expected counts
        // fail.
        messenger.setMessageHandler(QString::fromLatin1(DesktopTray::kChannelName),
                                    [this](const QByteArray &message, BinaryReply reply) {
                                        auto call = StandardMethodCodec::decodeMethodCall(message);
                                        if (call.isOk() && call->method() == DesktopTray::kSetUnreadCount)
                                            counts << call->arguments().longValue();
                                        else
                                            counts << -1; // anything else on the channel is a fault
                                        reply(StandardMethodCodec::encodeSuccessEnvelope());
                                    });
    }

    BinaryMessenger messenger;
    QList<qint64> counts;
};

} // namespace

// The tray sends a count only when it differs from the last one sent. From 3 to 5, the root's end
// adds a 0, giving 3, 5, 0. From 2 to 0, that 0 is already out and nothing follows. With 0 and 0,
// the notice itself sends nothing, so a single 0 remains.
TEST_F(MyAppTest, TrayPublishesTheCountFromStartAndZeroWhenTheRootGoesAfterAPositiveCount)
{
    struct Case {
        int countAtStart;
        int countLater;
        QList<qint64> whileMounted;
        QList<qint64> afterDispose;
    };
    const std::vector<Case> cases = {
        {3, 5, {3, 5}, {3, 5, 0}},
        {2, 0, {2, 0}, {2, 0}}, // 0 already published: not sent again
        {0, 0, {0}, {0}},
    };
    for (const Case &c : cases) {
        // Recorder, count and callback are declared outside the root's block because the tray
        // still publishes while the root is being destroyed.
        TrayRecorder tray;
        int count = c.countAtStart;
        std::function<void()> changed;
        MyApp::neighbours().makeTray = [&] {
            DesktopTray::UnreadSource source;
            source.total = [&count] { return count; };
            // Keeps the tray's callback so that the test can play the part of the unread source.
            // No signal is involved, so the connection handed back is an empty one.
            source.onChange = [&changed](std::function<void()> notify) {
                changed = std::move(notify);
                return QMetaObject::Connection();
            };
            return new DesktopTray(std::move(source), &tray.messenger);
        };
        {
            MyApp app;
            WAIT_EQ(tray.counts.size(), 1, 2000);
            EXPECT_EQ(tray.counts.first(), c.countAtStart) << "published at once";
            // The new count must be set before changed() is called, because the notice carries no
            // number and the tray reads it through total.
            count = c.countLater;
            ASSERT_TRUE(changed);
            changed();
            WAIT_EQ(tray.counts, c.whileMounted, 2000);
        }
        WAIT_EQ(tray.counts, c.afterDispose, 2000);
        // The wait above ends as soon as the lists match; draining and comparing again reveals a
        // count that is sent too late.
        test_wait::drain();
        EXPECT_EQ(tray.counts, c.afterDispose) << "nothing more after the root is gone";
    }
}

TEST_F(MyAppTest, EveryPageDialogAndOverlayOfTheRootFindsTheLocalisationScope)
{
    const QString enText = completeIn(kEnUS);
    const QString zhText = completeIn(kZhCN);
    QWidget outside;
    EXPECT_EQ(S::maybeOf(&outside), nullptr) << "no scope outside the root";

    // Created before the root, so the change announced during start cannot be missed.
    QSignalSpy localeChanges(&LocaleTool::instance(), &LocaleTool::changed);
    MyApp app;
    // The stored language (none: zh) is applied once read; switch only after that.
    WAIT_TRUE(localeChanges.count() >= 1, 3000);
    auto *page = new QWidget;
    app.navigator()->pushPage(page);
    auto *dialog = new QLabel(QStringLiteral("dialog"));
    auto shown = approot_test::watch(Navigator::showDialog(page, dialog));
    auto toast = IMToast::showError(QStringLiteral("注意"));
    QWidget *overlay = IMToast::currentToast();
    ASSERT_NE(overlay, nullptr);

    // The three widgets hang in different places: a page, a dialog entry and the overlay host
    // beside the navigator. Finding the scope from each shows that it lies above them all.
    for (QWidget *w : {page, static_cast<QWidget *>(dialog), overlay}) {
        ASSERT_NE(S::maybeOf(w), nullptr) << w->metaObject()->className();
        EXPECT_EQ(S::of(w)->complete(), zhText);
    }
    LocaleTool::instance().setLocale(QStringLiteral("en"));
    for (QWidget *w : {page, static_cast<QWidget *>(dialog), overlay}) {
        EXPECT_EQ(S::of(w), S::current());
        EXPECT_EQ(S::of(w)->complete(), enText) << w->metaObject()->className();
    }
}

namespace {

QStringList contextMenuTexts()
{
    QLineEdit edit(QStringLiteral("text"));
    // The caller owns this menu, which is also a child of edit. Being declared later, it is
    // destroyed first and leaves edit's child list, so it is not deleted twice.
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList texts;
    for (QAction *action : menu->actions()) {
        // Separators carry no text. For the others only the part before the tab counts:
        // "&Copy\tCtrl+C" becomes "&Copy", whatever the platform's shortcut is.
        if (!action->isSeparator())
            texts << action->text().section(QLatin1Char('\t'), 0, 0); // without the shortcut
    }
    return texts;
}

} // namespace

// Two kinds of text are checked after each switch. The button box stays open and has to
// retranslate itself, while the context menu is built anew and shows what a fresh widget gets.
// Cancel reads the same in both Chinese variants, so the other texts tell them apart.
TEST_F(MyAppTest, QtsOwnTextsFollowTheAppLanguageWhileTheRootLives)
{
    // The texts of Qt's own catalogues (qtbase_zh_CN.qm / qtbase_zh_TW.qm as installed).
    struct Case {
        const char *code;
        QString ok;
        QString cancel;
        QString copy;
        QString selectAll;
    };
    const std::vector<Case> cases = {
        {"zh_TW", QStringLiteral("確定"), QStringLiteral("取消"), QStringLiteral("複製(&C)"),
         QStringLiteral("全部選擇")},
        {"en", QStringLiteral("OK"), QStringLiteral("Cancel"), QStringLiteral("&Copy"),
         QStringLiteral("Select All")},
        {"zh", QStringLiteral("确定"), QStringLiteral("取消"), QStringLiteral("复制(&C)"),
         QStringLiteral("全选")},
    };
    {
        QSignalSpy localeChanges(&LocaleTool::instance(), &LocaleTool::changed);
        MyApp app;
        // The stored language (none: zh) is applied once read; switch only after that.
        WAIT_TRUE(localeChanges.count() >= 1, 3000);
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        app.navigator()->showDialogEntry(buttons);
        EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"))
            << "zh_CN from the start";
        EXPECT_TRUE(contextMenuTexts().contains(QStringLiteral("复制(&C)")))
            << contextMenuTexts().join('|').toStdString();

        for (const Case &c : cases) {
            LocaleTool::instance().setLocale(QString::fromLatin1(c.code));
            EXPECT_EQ(buttons->button(QDialogButtonBox::Ok)->text(), c.ok) << c.code;
            EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text(), c.cancel) << c.code;
            const QStringList menu = contextMenuTexts();
            EXPECT_TRUE(menu.contains(c.copy)) << c.code << ": " << menu.join('|').toStdString();
            EXPECT_TRUE(menu.contains(c.selectAll)) << c.code << ": " << menu.join('|').toStdString();
        }
    }
    // The last case left the language at zh, where this text would be 取消. translate() returns the
    // source text when no installed catalogue has an entry, so English here shows that the
    // catalogue was removed.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"))
        << "the catalogue leaves with the root";
}

} // namespace my_app_test
