/*
 * Tests a window that loads an app library, stays hidden until the app has drawn, and on close
 * either hides to the tray or tears everything down. The tests hand the fixture app its behaviour
 * as entry arguments and put a fake tray backend into the window through a factory, so tray
 * answers can be chosen and calls inspected. The factory must be set before the window is created.
 * Showing and the unread count arrive through the event loop, so the tests poll with a time limit
 * instead of checking at once.
 */
#include "runner/engine_host_window.h"

#include "engine/app_host.h"
#include "engine/plugin_registrar.h"
#include "fake_tray_backend.h"
#include "runner/tray_icon.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace engine_host_window_test {

namespace {

// The fixture library's own folder becomes the project folder. The arguments reach the app's entry
// unchanged, where words such as "null" or "unread=12" pick what it does.
EngineProject fixtureProject(const QStringList &arguments = {})
{
    const QString library = QStringLiteral(RUNNER_FIXTURE_APP);
    EngineProject project(QFileInfo(library).absolutePath(), library);
    project.setEntryArguments(arguments);
    return project;
}

// The factory lambda captures this, so a fixture must stay where it was built and not be copied or
// moved.
struct HostFixture {
    explicit HostFixture(const QStringList &arguments = {}, bool trayHost = true)
        : window(fixtureProject(arguments))
    {
        window.setTrayBackendFactory([this, trayHost] {
            auto fake = std::make_unique<FakeTrayBackend>();
            fake->hostPresent = trayHost;
            backend = fake.get();
            return fake;
        });
    }
    bool create()
    {
        return window.CreateScaledWindow(QStringLiteral("Telvi"), QPoint(10, 10), QSize(1100, 720));
    }
    // Runs the event loop for up to 5 seconds, since creation returns with the window still
    // hidden.
    bool waitShown()
    {
        return QTest::qWaitFor([this] { return window.isVisible(); }, 5000);
    }

    EngineHostWindow window;
    // Not owned, and null until the factory has run. The window destroys the backend on teardown,
    // after which this pointer dangles and must not be followed.
    FakeTrayBackend *backend = nullptr;
};

TEST(RunnerEngineHostWindow, HiddenUntilTheFirstFrameThenShownWithTheAppInside)
{
    HostFixture f;
    // The spy is attached before creation. Its wait() counts only emissions made after it begins,
    // so the test also shows that the first frame comes from the event loop and not from inside
    // create().
    QSignalSpy shown(&f.window, &EngineHostWindow::firstFrameShown);
    ASSERT_TRUE(f.create()) << f.window.errorString().toStdString();
    EXPECT_FALSE(f.window.isVisible()); // nothing drawn yet
    EXPECT_EQ(f.window.windowTitle(), QStringLiteral("Telvi"));
    EXPECT_EQ(f.window.size(), QSize(1100, 720));
    ASSERT_TRUE(shown.wait(5000));
    EXPECT_EQ(shown.count(), 1);
    EXPECT_TRUE(f.window.isVisible());
    EXPECT_FALSE(f.window.isMinimized());

    QWidget *root = f.window.childView();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root, f.window.appHost()->rootWidget());
    EXPECT_EQ(root->geometry(), f.window.rect());
    f.window.resize(900, 650);
    // Polled, so the child may follow the new size at once or on a later layout event.
    EXPECT_TRUE(QTest::qWaitFor([&] { return root->geometry() == f.window.rect(); }, 2000));
}

TEST(RunnerEngineHostWindow, PluginsAreRegisteredInOrderBeforeTheAppStarts)
{
    // The sound and room services come from the media module beside the app library, loaded by these lookups;
    // that copy of the module has no media client beside it.
    HostFixture f({QStringLiteral("look-up-audio"), QStringLiteral("look-up-room")});
    ASSERT_TRUE(f.create());
    // The whole list is compared, order included, so adding, dropping or moving a plugin means
    // changing it here too.
    const QStringList expected = {
        "audio_playback", "network_connectivity", "file_selection",  "webrtc_media", "geolocation",
        "media_room",     "permissions",          "audio_recording", "url_launcher", "video"};
    EXPECT_EQ(f.window.appHost()->registrar()->registeredPlugins(), expected);
    // The fixture app looked these up from inside its entry.
    EXPECT_EQ(f.window.childView()->objectName(), QStringLiteral("audio,room-unavailable,url"));
}

TEST(RunnerEngineHostWindow, TheAppReportsItsUnreadCountOverTheTrayChannel)
{
    // The fixture app sends this count from a zero-delay timer, so it arrives only after creation,
    // once the event loop runs. The path is app, tray channel, tray icon, then the backend's
    // tooltip.
    HostFixture f({QStringLiteral("unread=12")});
    ASSERT_TRUE(f.create());
    ASSERT_NE(f.window.trayIcon(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.window.trayIcon()->unreadCount() == 12; }, 5000));
    // last() reads the back of the recorded calls and needs at least one; the wait above has
    // already let the icon be updated.
    EXPECT_EQ(f.backend->last().tooltip, QStringLiteral("Telvi - 12 条未读"));
    EXPECT_TRUE(f.window.trayIcon()->blinkTimerRunning());
}

TEST(RunnerEngineHostWindow, CloseGoesToTheTrayOnlyWhenThereIsOne)
{
    {
        HostFixture f;
        ASSERT_TRUE(f.create());
        ASSERT_TRUE(f.waitShown());
        // close() returns false because the close is refused: the window hides, while the engine
        // and the app live on.
        EXPECT_FALSE(f.window.close());
        EXPECT_FALSE(f.window.isVisible());
        EXPECT_FALSE(f.window.isDestroyed());
        EXPECT_NE(f.window.appHost(), nullptr);
        // A click on the icon brings it back.
        f.backend->activate(TrayBackend::Activation::Select);
        EXPECT_TRUE(f.window.isVisible());
    }
    {
        // With no tray host the fake's addIcon returns false. Hiding would leave the user no way
        // back to the window, so here close really closes and releases the app, the icon and the
        // channel.
        HostFixture f({}, false);
        ASSERT_TRUE(f.create());
        ASSERT_TRUE(f.waitShown());
        EXPECT_TRUE(f.window.close());
        EXPECT_FALSE(f.window.isVisible());
        EXPECT_TRUE(f.window.isDestroyed());
        EXPECT_EQ(f.window.appHost(), nullptr);
        EXPECT_EQ(f.window.trayIcon(), nullptr);
        EXPECT_EQ(f.window.trayChannel(), nullptr);
    }
}

TEST(RunnerEngineHostWindow, WithTheRealNotificationAreaAndNoTrayHostCloseCloses)
{
    // No factory: the QSystemTrayIcon backend, which finds no tray host on the offscreen platform.
    EngineHostWindow window(fixtureProject());
    ASSERT_TRUE(window.CreateScaledWindow(QStringLiteral("Telvi"), QPoint(10, 10), QSize(1100, 720)));
    ASSERT_NE(window.trayIcon(), nullptr);
    EXPECT_FALSE(window.trayIcon()->iconAdded());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isVisible(); }, 5000));
    EXPECT_TRUE(window.close());
    EXPECT_TRUE(window.isDestroyed());
}

TEST(RunnerEngineHostWindow, ExitFromTheMenuAndSessionEndDestroyEvenFromTheTray)
{
    // Both ways out must win over the hide-to-tray rule, so each case starts from a window already
    // hidden in the tray.
    struct Case {
        const char *name;
        std::function<void(HostFixture &)> end;
    };
    const Case cases[] = {
        {"menu exit", [](HostFixture &f) { f.window.trayIcon()->HandleMenuChoice(TrayIcon::kMenuExit); }},
        {"session end", [](HostFixture &f) { f.window.EndSession(); }},
    };
    for (const Case &c : cases) {
        HostFixture f;
        ASSERT_TRUE(f.create());
        ASSERT_TRUE(f.waitShown());
        ASSERT_FALSE(f.window.close()); // now hidden in the tray
        // These live outside the backend because teardown destroys it; its own list of calls could
        // not be read afterwards.
        bool iconRemoved = false;
        int deletes = 0;
        f.backend->deleted = &iconRemoved;
        f.backend->deleteCount = &deletes;
        c.end(f);
        // Polled, so an exit may destroy the window at once or from a later turn of the event
        // loop.
        EXPECT_TRUE(QTest::qWaitFor([&] { return f.window.isDestroyed(); }, 3000)) << c.name;
        EXPECT_EQ(f.window.trayIcon(), nullptr) << c.name;
        // Exactly one removal: none would leave a dead icon in the notification area, and a second
        // would mean the release ran twice.
        EXPECT_EQ(deletes, 1) << c.name;
        EXPECT_TRUE(iconRemoved) << c.name;
        // A second release finds nothing left to release.
        f.window.DestroyNativeWindow();
        EXPECT_EQ(deletes, 1) << c.name;
    }
}

TEST(RunnerEngineHostWindow, AppThatCannotStartLeavesNothingBehind)
{
    struct Case {
        const char *name;
        EngineProject project;
    };
    // The two cases fail at different stages: the first has no library to load, the second loads
    // one whose entry returns null for the "null" argument.
    Case cases[] = {
        {"missing library",
         EngineProject(QStringLiteral("/nonexistent"), QStringLiteral("/nonexistent/app.so"))},
        {"no root widget", fixtureProject({QStringLiteral("null")})},
    };
    for (Case &c : cases) {
        EngineHostWindow window(c.project);
        // Counts factory calls. Zero at the end shows that a failed start never gets as far as
        // making a tray backend.
        int backends = 0;
        window.setTrayBackendFactory([&] {
            ++backends;
            return std::make_unique<FakeTrayBackend>();
        });
        // Capture must begin before creation and be collected straight after it, so that only
        // output from the failing start is searched.
        testing::internal::CaptureStderr();
        EXPECT_FALSE(window.CreateScaledWindow(QStringLiteral("Telvi"), QPoint(10, 10), QSize(1100, 720)))
            << c.name;
        const std::string err = testing::internal::GetCapturedStderr();
        // This check also gives the next one its meaning, since searching for an empty string
        // succeeds in any text.
        EXPECT_FALSE(window.errorString().isEmpty()) << c.name;
        EXPECT_NE(err.find(window.errorString().toStdString()), std::string::npos) << c.name;
        EXPECT_EQ(backends, 0) << c.name;
        EXPECT_EQ(window.trayIcon(), nullptr) << c.name;
        EXPECT_EQ(window.trayChannel(), nullptr) << c.name;
        EXPECT_FALSE(window.isVisible()) << c.name;
    }
}

TEST(RunnerEngineHostWindow, CentredOnTheWorkAreaAndShrunkToIt)
{
    HostFixture f;
    ASSERT_TRUE(f.create());
    // Taken from the window's own screen, without panels and docks; its origin need not be (0, 0),
    // hence the subtraction of left and top below.
    const QRect work = f.window.screen()->availableGeometry();
    f.window.CentreOnWorkArea();
    const QRect frame = f.window.frameGeometry();
    EXPECT_LE(frame.width(), work.width());
    EXPECT_LE(frame.height(), work.height());
    // Integer division, so an odd remainder goes to the far side. A frame 1100 wide on a work area
    // 1920 wide starts (1920 - 1100) / 2 = 410 from its left edge.
    EXPECT_EQ(frame.left() - work.left(), (work.width() - frame.width()) / 2);
    EXPECT_EQ(frame.top() - work.top(), (work.height() - frame.height()) / 2);
    // The requested size can be expected back only where it fits; on a smaller screen the window
    // is shrunk and only the checks above apply.
    if (work.width() >= 1100 && work.height() >= 720) {
        EXPECT_EQ(f.window.size(), QSize(1100, 720));
    }
}

TEST(RunnerEngineHostWindow, CreatingAgainReplacesEverything)
{
    HostFixture f;
    ASSERT_TRUE(f.create());
    // A QPointer turns null when its widget is deleted, so the old root can be checked without
    // touching freed memory.
    QPointer<QWidget> firstRoot = f.window.childView();
    FakeTrayBackend *firstBackend = f.backend;
    bool firstBackendDeleted = false;
    // The second create() points f.backend at a new fake, so the old one's end has to be learnt
    // through this flag.
    firstBackend->deleted = &firstBackendDeleted;
    ASSERT_TRUE(f.create());
    EXPECT_TRUE(firstRoot.isNull());
    EXPECT_TRUE(firstBackendDeleted);
    EXPECT_NE(f.window.childView(), nullptr);
    EXPECT_NE(f.window.trayIcon(), nullptr);
}

} // namespace

} // namespace engine_host_window_test
