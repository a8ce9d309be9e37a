/*
 * Loads small fixture libraries through an AppHost and checks what comes out: a root widget, an
 * error text or a drawn frame. A test describes the library in an EngineProject, gives it to a
 * host, calls load() and then embeds or inspects the root. The fixture records what it was handed,
 * and how often it painted, as properties on that root, which is how the tests see into the
 * library. Frames are asked for with requestFrame() and arrive through the event loop, so a
 * callback is set before the request and then waited for.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include "engine/app_entry.h"
#include "engine/app_host.h"
#include "engine/binary_messenger.h"
#include "engine/engine_project.h"
#include "engine/first_frame_report.h"
#include "engine/plugin_registrar.h"
#include "engine/services/color_scheme_service.h"
#include "tests/support/wait_until.h"

namespace app_host_test {

namespace {

// The folder is a string literal supplied by the build and joined to the slash at compile time.
// The name is read as Latin-1, which is enough for plain ASCII file names.
QString fixture(const char *name)
{
    return QStringLiteral(ENGINE_FIXTURE_DIR "/") + QString::fromLatin1(name);
}

// The folder the library lies in doubles as its data folder, made absolute so that it does not
// depend on how relative paths are resolved. The library path itself is passed on unchanged.
EngineProject projectFor(const QString &library)
{
    return EngineProject(QFileInfo(library).absolutePath(), library);
}

class DarkScheme : public ColorSchemeService {
public:
    Scheme scheme() const override { return Scheme::Dark; }
};

} // namespace

TEST(EngineProject, DefaultsLiveBesideTheExecutable)
{
    const EngineProject project;
    const QString exeDir = QCoreApplication::applicationDirPath();
    EXPECT_EQ(project.dataFolder(), exeDir + "/data");
    EXPECT_EQ(project.appLibraryPath(), exeDir + "/data/app.so");
    EXPECT_EQ(project.entryName(), QString::fromLatin1(kAppEntryName));

    // Relative paths follow the executable, not the working directory.
    QTemporaryDir elsewhere;
    // The working directory belongs to the whole process, so it is saved and put back for the
    // tests that follow. The expectations in between do not end the test when they fail, so the
    // restoring line is still reached.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(elsewhere.path());
    EngineProject relative("x", "engine_fixtures/app_ok.so");
    EXPECT_EQ(relative.appLibraryPath(), exeDir + "/engine_fixtures/app_ok.so");
    EXPECT_EQ(relative.dataFolder(), exeDir + "/x");
    QDir::setCurrent(previous);
}

TEST(EngineAppHost, LoadsTheLibraryAndHandsItArgumentsMessengerAndRegistrar)
{
    EngineProject project("engine_fixtures", "engine_fixtures/app_ok.so"); // resolved against the test binary
    // The second argument has a letter outside ASCII, so a lossy text conversion on the way into
    // the library would show in the comparison below.
    project.setEntryArguments({"--flag", "värde"});
    AppHost host(project);
    // Registered before load(), so the service is in place when the library's code first runs.
    host.registrar()->registerPlugin("color_scheme", [](PluginRegistrar &r) {
        r.registerService<ColorSchemeService>(std::make_shared<DarkScheme>());
    });
    ASSERT_TRUE(host.load()) << host.errorString().toStdString();
    EXPECT_TRUE(host.errorString().isEmpty());
    QWidget *root = host.rootWidget();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->property("arguments").toStringList(), QStringList({"--flag", "värde"}));
    EXPECT_EQ(root->property("plugins").toStringList(), QStringList({"color_scheme"}));
    // The service registered here was found by the library through the interface.
    EXPECT_EQ(root->property("scheme").toInt(), int(ColorSchemeService::Scheme::Dark));

    // The library registered a channel on the host's messenger.
    QByteArray reply;
    // The library's handler answers with an exclamation mark added, so the reply cannot be the
    // sent bytes merely handed back. The callback writes to a local by reference, so the wait has
    // to end within this scope.
    host.messenger()->send("fixture/echo", "hello", [&](const QByteArray &r) { reply = r; });
    ASSERT_TRUE(waitUntil([&] { return !reply.isEmpty(); }));
    EXPECT_EQ(reply, QByteArray("hello!"));

    EXPECT_FALSE(host.load()) << "a second load must be refused";
}

// The cases follow the steps of a load in order: finding the file, loading it, looking up the
// entry, and using what the entry returns. Each one passes the steps before its own, so its error
// text shows which step stopped it.
TEST(EngineAppHost, ReportsEachWayTheLibraryCanFail)
{
    QTemporaryDir dir;
    const QString notALibrary = dir.filePath("app.so");
    {
        // The inner scope closes the file, which writes out its buffered text before a host tries
        // to load it.
        QFile f(notALibrary);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("this is not an ELF file");
    }
    struct Case {
        const char *name;
        QString library;
        QString expected; // part of the error text
    };
    const Case cases[] = {
        {"missing file", dir.filePath("missing/app.so"), "does not exist"},
        {"not a library", notALibrary, "Cannot load the app library"},
        {"no entry", fixture("app_no_entry.so"), QString("has no entry ") + kAppEntryName},
        {"entry returns no widget", fixture("app_null.so"), "returned no root widget"},
    };
    for (const Case &c : cases) {
        // A new host for each case, so that no error text is carried over from the one before.
        AppHost host(projectFor(c.library));
        EXPECT_FALSE(host.load()) << c.name;
        EXPECT_EQ(host.rootWidget(), nullptr) << c.name;
        EXPECT_TRUE(host.errorString().contains(c.expected))
            << c.name << ": " << host.errorString().toStdString();
        EXPECT_TRUE(host.errorString().contains(QFileInfo(c.library).fileName())) << c.name;
    }
}

TEST(EngineAppHost, FirstFrameOfAHiddenWindowIsRenderedOffscreenOnce)
{
    AppHost host(projectFor(fixture("app_ok.so")));
    ASSERT_TRUE(host.load()) << host.errorString().toStdString();
    // Declared after the host, so it is destroyed first and takes the embedded root with it. The
    // host then has to cope with a root that is already gone.
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    // Without margins the root fills the window, so its size can be compared with the window's
    // exactly.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(host.rootWidget());
    // Laid out once at another size, then resized while hidden: Qt defers the resize (and so the layout) to
    // the show that has not happened yet.
    window.resize(800, 600);
    drainEvents();
    window.resize(1100, 720);

    int calls = 0;
    int frames = 0;
    QSize sizeAtFrame;
    int paintsAtFrame = 0;
    QObject::connect(&host, &AppHost::frameDrawn, [&] { ++frames; });
    // Size and paint count are taken inside the callback, because what matters is the state at the
    // moment the frame is reported. By the time the wait below returns, later events could have
    // changed both.
    host.setNextFrameCallback([&] {
        ++calls;
        sizeAtFrame = host.rootWidget()->size();
        paintsAtFrame = host.rootWidget()->property("paints").toInt();
    });

    // Nothing is painted in a hidden window until a frame is asked for.
    drainEvents();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(frames, 0);

    host.requestFrame();
    EXPECT_EQ(calls, 0) << "the frame is produced on a later turn";
    ASSERT_TRUE(waitUntil([&] { return calls == 1; }));
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(sizeAtFrame, QSize(1100, 720)) << "the root must be laid out in its window before the frame";
    EXPECT_GE(paintsAtFrame, 1);
    EXPECT_TRUE(host.hasDrawnFrame());

    // One-shot: later frames do not call it again.
    host.requestFrame();
    // Waiting for the second frameDrawn proves that another frame was produced. Draining the
    // events after it gives a wrongly repeated callback its chance to run before the count is
    // checked.
    ASSERT_TRUE(waitUntil([&] { return frames == 2; }));
    drainEvents();
    EXPECT_EQ(calls, 1);
}

TEST(EngineAppHost, FirstFrameOfAVisibleWindowFollowsItsPaint)
{
    AppHost host(projectFor(fixture("app_ok.so")));
    ASSERT_TRUE(host.load()) << host.errorString().toStdString();
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(host.rootWidget());
    window.resize(400, 300);

    // Minus one means that the callback has not run. A callback that came before any paint would
    // store 0, which ends the wait and fails the check below.
    int paintsAtFrame = -1;
    host.setNextFrameCallback([&] { paintsAtFrame = host.rootWidget()->property("paints").toInt(); });
    window.show();
    host.requestFrame();
    ASSERT_TRUE(waitUntil([&] { return paintsAtFrame >= 0; }));
    EXPECT_GE(paintsAtFrame, 1);
}

TEST(EngineFirstFrameReport, PrintsTheLineOnlyWhenAsked)
{
    const double sinceStart = first_frame_report::millisecondsSinceProcessStart();
    EXPECT_GT(sinceStart, 0.0);
    // The test process has not been running for an hour.
    EXPECT_LT(sinceStart, 3600.0 * 1000.0);

    // Both variables are cleared so that the environment the tests were started in cannot change
    // the result.
    qunsetenv("TELVI_REPORT_FIRST_FRAME");
    qunsetenv("TELVI_EXIT_AFTER_FIRST_FRAME");
    testing::internal::CaptureStdout();
    first_frame_report::firstFrameDrawn();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    qputenv("TELVI_REPORT_FIRST_FRAME", "1");
    testing::internal::CaptureStdout();
    first_frame_report::firstFrameDrawn();
    const std::string line = testing::internal::GetCapturedStdout();
    // Cleared before the check, so that later tests in this process do not print the line.
    qunsetenv("TELVI_REPORT_FIRST_FRAME");
    EXPECT_TRUE(
        testing::internal::RE::FullMatch(line, "first-frame [0-9]+\\.[0-9] cpu [0-9]+\\.[0-9] rss [0-9]+\n"))
        << line;
    // The figures are this process's own: some CPU time spent, some memory resident.
    EXPECT_GT(first_frame_report::cpuMilliseconds(), 0.0);
    EXPECT_GT(first_frame_report::residentKib(), 1024);
}

// Qt sends no paint event to a widget whose visible area is wholly covered by opaque children. A
// host that watched only the root would then wait for a paint that never comes, so paints of the
// children have to count as well.
TEST(EngineAppHost, FirstFrameCountsPaintsInsideARootCoveredByOpaqueChildren)
{
    EngineProject project = projectFor(fixture("app_ok.so"));
    project.setEntryArguments({"--opaque-child"});
    AppHost host(project);
    ASSERT_TRUE(host.load()) << host.errorString().toStdString();
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(host.rootWidget());
    window.resize(400, 300);
    window.show();
    // Let the first on-screen paint pass before the callback is set, so the callback depends on a later one.
    ASSERT_TRUE(
        waitUntil([&] { return host.rootWidget()->findChild<QWidget *>("opaqueChild")->isVisible(); }));
    drainEvents();

    bool called = false;
    host.setNextFrameCallback([&] { called = true; });
    host.requestFrame();
    EXPECT_TRUE(waitUntil([&] { return called; }, 3000))
        << "a root whose area is all opaque children must still report its frame";
}

// This is the library that fails above for want of the default entry. It loads here because the
// lookup takes the name from the project.
TEST(EngineAppHost, UsesTheProjectsEntryName)
{
    EngineProject project = projectFor(fixture("app_no_entry.so"));
    project.setEntryName("telvi_some_other_symbol");
    AppHost host(project);
    ASSERT_TRUE(host.load()) << host.errorString().toStdString();
    EXPECT_NE(host.rootWidget(), nullptr);
}

TEST(EngineAppHost, RootGoesWithTheHostEvenWhenEmbedded)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    // A QPointer turns null when its widget is destroyed, so it can be checked after the host is
    // gone without touching freed memory.
    QPointer<QWidget> root;
    {
        AppHost host(projectFor(fixture("app_ok.so")));
        ASSERT_TRUE(host.load()) << host.errorString().toStdString();
        root = host.rootWidget();
        // Adding the root to the layout makes it a child of the window, which would normally
        // delete it. The host deletes it earlier, and a destroyed child leaves its parent's list,
        // so the window does not delete it again.
        layout->addWidget(root);
        EXPECT_EQ(root->parentWidget(), &window);
    }
    // Destroyed before the messenger and registrar its code may still hold, not later with the window.
    EXPECT_TRUE(root.isNull());
    EXPECT_TRUE(window.findChildren<QWidget *>().isEmpty());
}

} // namespace app_host_test
