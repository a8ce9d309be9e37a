/*
 * Tests the desktop diagnostics from the inside out: first the name, timestamp and line formatting
 * rules as plain function calls, then the log file written through the singleton, then the hooks
 * that turn stray errors into records, and last the text report and the button that copies it. The
 * log and report tests hold a DiagnosticsFolderScope, which tells them where the log lies and
 * reads it back without timestamps. The singleton, its static settings and the environment
 * variables outlive a single test, so tests that change them put them back. Writes finish
 * asynchronously, so the order of recording, settling and reading matters throughout.
 */
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QVBoxLayout>

#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

#include "tests/support/wait_until.h"

#include <chrono>
#include <memory>
#include <stdexcept>

#include "app/desktop/desktop_diagnostics.h"
#include "app/desktop/desktop_diagnostics_button.h"
#include "app/startup/desktop_startup.h"
#include "app/utils/detached_task.h"
#include "app/utils/shared_outcome.h"
#include "engine/engine_errors.h"
#include "tests/support/startup_test_support.h"
#include "l10n/s.h"

// At global scope: the log records these by their type names, which the tests compare.
template <class T> struct DiagnosticsTemplateError : std::runtime_error {
    DiagnosticsTemplateError() : std::runtime_error("templated") {}
};

// The message is bait: later tests search the log for "secret" and "abc123" to prove that only the
// type name of an exception is written, not its what() text.
struct DiagnosticsPlainError : std::runtime_error {
    DiagnosticsPlainError() : std::runtime_error("token=abc123 secret message text") {}
};

namespace diagnostics_test {

using namespace std::chrono;
using namespace std::chrono_literals;

namespace {

// The conversion from microseconds is implicit, so this compiles only where the system clock ticks
// in microseconds or finer and no digit is lost.
system_clock::time_point at(int64_t microsSinceEpoch)
{
    return system_clock::time_point(microseconds(microsSinceEpoch));
}

// Creates missing parent folders and replaces existing content. The file is closed on return, so
// the bytes are on disk for the code under test. A failed ASSERT leaves only this helper, and the
// calling test goes on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

} // namespace

TEST(DiagnosticsRules, EventNameRule)
{
    // The pairs sit on both sides of each limit: 80 characters pass and 81 fail. The "trailing\n"
    // case matters because a regular expression ending in $ also matches before a final line break
    // and would let a name split a log line.
    const struct {
        QString name;
        bool valid;
    } cases[] = {
        {"startup.window", true},
        {"startup.youth_mode.failed", true},
        {"a-b_C.9", true},
        {QString(80, QLatin1Char('a')), true},
        {QString(81, QLatin1Char('a')), false},
        {"", false},
        {"startup window", false},
        {"startup/window", false},
        {"启动", false},
        {"std::runtime_error", false},
        {"Foo<int>", false},
        {"line\nbreak", false},
        {"trailing\n", false},
        {"\nleading", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DesktopDiagnostics::isValidName(c.name), c.valid) << c.name.toStdString();
}

TEST(DiagnosticsRules, ErrorTypeNames)
{
    // make_exception_ptr stores a copy by the static type of its argument, so the name under test
    // is the type passed in here.
    const auto typeOf = [](auto error) {
        return DesktopDiagnostics::exceptionTypeName(std::make_exception_ptr(error));
    };
    // Colons are not allowed in names, so the scope separator becomes a dot; "std::runtime_error"
    // itself fails the rule above.
    EXPECT_EQ(typeOf(std::runtime_error("x")), QStringLiteral("std.runtime_error"));
    EXPECT_EQ(typeOf(DiagnosticsPlainError()), QStringLiteral("DiagnosticsPlainError"));
    EXPECT_EQ(typeOf(StartupTimeout()), QStringLiteral("_StartupTimeout"));
    EXPECT_EQ(typeOf(42), QStringLiteral("int"));
    EXPECT_EQ(DesktopDiagnostics::exceptionTypeName(nullptr), QStringLiteral("Error"));

    // A name that breaks the rule is written as "Error".
    const QString templated = typeOf(DiagnosticsTemplateError<int>());
    // exceptionTypeName hands the templated name back unchanged. The replacement by "Error"
    // happens in formatLine, so a caller that skips formatLine must check the name itself.
    EXPECT_FALSE(DesktopDiagnostics::isValidName(templated)) << templated.toStdString();
    EXPECT_EQ(DesktopDiagnostics::formatLine(at(0), "e", templated, std::nullopt),
              QStringLiteral("1970-01-01T00:00:00.000Z e Error\n"));
}

TEST(DiagnosticsFormat, TimestampsCarryMicrosecondsOnlyWhenNotZero)
{
    // 2024-03-07T09:05:03.042Z
    const int64_t base = 1709802303042000;
    EXPECT_EQ(DesktopDiagnostics::formatTimestamp(at(base)), QStringLiteral("2024-03-07T09:05:03.042Z"));
    // The base ends in 042000 microseconds, which prints as .042. Adding 7 gives .042007: the
    // extra three digits are padded with zeros, otherwise 7 would read as 700.
    EXPECT_EQ(DesktopDiagnostics::formatTimestamp(at(base + 7)),
              QStringLiteral("2024-03-07T09:05:03.042007Z"));
    EXPECT_EQ(DesktopDiagnostics::formatTimestamp(at(base + 950)),
              QStringLiteral("2024-03-07T09:05:03.042950Z"));
}

TEST(DiagnosticsFormat, LineHoldsNameTypeAndAtMostTwelveLocations)
{
    QString stack;
    // Fifteen frames exceed the limit of twelve. The first arg() fills both places marked %1, so
    // frame 12 becomes page_12.cpp:120:12. The address and the argument text in each frame must
    // not survive.
    for (int i = 1; i <= 15; ++i)
        stack += QStringLiteral("#%1 0x7f00 in handler(secret text) app/views/page_%1.cpp:%2:%3\n")
                     .arg(i)
                     .arg(i * 10)
                     .arg(i);
    const QString line = DesktopDiagnostics::formatLine(at(1709802303042000), "startup.network.failed",
                                                        QStringLiteral("_StartupTimeout"), stack);
    const QStringList parts = line.split(QLatin1Char('\n'));
    ASSERT_EQ(parts.size(), 14); // record, 12 locations, empty after the final break
    EXPECT_EQ(parts.at(0), QStringLiteral("2024-03-07T09:05:03.042Z startup.network.failed _StartupTimeout"));
    EXPECT_EQ(parts.at(1), QStringLiteral("  app/views/page_1.cpp:10:1"));
    EXPECT_EQ(parts.at(12), QStringLiteral("  app/views/page_12.cpp:120:12"));
    EXPECT_TRUE(parts.at(13).isEmpty());
    EXPECT_FALSE(line.contains(QStringLiteral("secret")));
    EXPECT_FALSE(line.contains(QStringLiteral("0x7f00")));

    // Without error and stack: time and name only; a location without column keeps its line.
    EXPECT_EQ(DesktopDiagnostics::formatLine(at(0), "startup.ready", std::nullopt, std::nullopt),
              QStringLiteral("1970-01-01T00:00:00.000Z startup.ready\n"));
    // Only x.h:3 has both a file extension and a line number; "nothing:4" lacks the first and
    // "y.cpp:x" the second.
    EXPECT_EQ(DesktopDiagnostics::sourceLocations(QStringLiteral("at x.h:3 and nothing:4 and y.cpp:x")),
              QStringList{QStringLiteral("x.h:3")});
}

TEST(DiagnosticsLog, TimedOutStepLineIsWrittenWithWhereTheTimeoutWasRaised)
{
    DiagnosticsFolderScope scope;
    DesktopDiagnostics::instance().recordException("startup.network.failed",
                                                   std::make_exception_ptr(StartupTimeout()));
    const QStringList records = scope.records();
    ASSERT_EQ(records.size(), 1);
    // A record and its indented location lines come back as one string, so splitting gives the
    // name line and a single location.
    const QStringList lines = records.at(0).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines.at(0), QStringLiteral("startup.network.failed _StartupTimeout"));
    // The location points to this file because the StartupTimeout is constructed here. The line
    // number is left open so that edits above do not break the test.
    EXPECT_TRUE(lines.at(1).startsWith(QStringLiteral("  tests/startup/diagnostics_test.cpp:")))
        << lines.at(1).toStdString();
    // Every byte of the log is ASCII.
    for (char c : scope.log())
        EXPECT_GE(static_cast<signed char>(c), 0);
}

TEST(DiagnosticsLog, InvalidNamesWriteNothingAndMessageTextsNeverAppear)
{
    DiagnosticsFolderScope scope;
    auto &diagnostics = DesktopDiagnostics::instance();
    // A bad event name drops the whole record, unlike a bad error type, which is replaced by
    // "Error". One name here has a space, the other is one character too long.
    diagnostics.record("startup window");
    diagnostics.record(QString(81, QLatin1Char('a')));
    diagnostics.recordException("test.error", std::make_exception_ptr(DiagnosticsPlainError()));
    EXPECT_EQ(scope.records(), QStringList{QStringLiteral("test.error DiagnosticsPlainError")});
    EXPECT_FALSE(scope.log().contains("secret"));
    EXPECT_FALSE(scope.log().contains("abc123"));
}

TEST(DiagnosticsLog, RecordsMadeDuringAWriteKeepOnlyTheLastThirtyTwo)
{
    DiagnosticsFolderScope scope;
    auto &diagnostics = DesktopDiagnostics::instance();
    // This record starts a write at once and so leaves the queue. The loop below does not return
    // to the event loop, so its 40 records pile up behind that write.
    diagnostics.record("first");
    ASSERT_TRUE(diagnostics.isWriteInFlight());
    for (int i = 1; i <= 40; ++i)
        diagnostics.record(QStringLiteral("burst.%1").arg(i));
    EXPECT_EQ(diagnostics.pendingLineCount(), 32);

    QStringList expected{QStringLiteral("first")};
    // With room for 32 lines, burst.1 to burst.8 are pushed out and burst.9 to burst.40 remain.
    // "first" is kept because it was already being written.
    for (int i = 9; i <= 40; ++i)
        expected << QStringLiteral("burst.%1").arg(i);
    EXPECT_EQ(scope.events(), expected);
}

TEST(DiagnosticsLog, QuitWritesTheLinesStillWaitingForTheWriteInFlight)
{
    DiagnosticsFolderScope scope;
    auto &diagnostics = DesktopDiagnostics::instance();
    diagnostics.record("startup.network");
    ASSERT_TRUE(diagnostics.isWriteInFlight());
    diagnostics.record("startup.ready");
    ASSERT_EQ(diagnostics.pendingLineCount(), 1);

    // What the application emits when its event loop ends; no event is processed after it.
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
    EXPECT_EQ(diagnostics.pendingLineCount(), 0);
    // Read straight from disk with no turn of the event loop in between; a flush that merely
    // scheduled another write would fail here.
    QFile file(scope.logPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList events;
    for (const QByteArray &line : file.readAll().split('\n')) {
        // The fields are time, name and optional type, so index 1 is the event name. value() gives
        // an empty result where a field is missing.
        if (!line.isEmpty())
            events << QString::fromLatin1(line.split(' ').value(1));
    }
    EXPECT_EQ(events, (QStringList{"startup.network", "startup.ready"}));
}

TEST(DiagnosticsLog, BatchThatWouldPassTheBoundReplacesTheFile)
{
    DiagnosticsFolderScope scope;
    auto &diagnostics = DesktopDiagnostics::instance();

    // 101 bytes plus one short line stay far below the bound, so the old content must still be at
    // the front.
    writeFile(scope.logPath(), QByteArray(100, 'x') + '\n');
    diagnostics.record("small.append");
    EXPECT_EQ(scope.events(), QStringList{QStringLiteral("small.append")});
    EXPECT_TRUE(scope.log().startsWith(QByteArray(100, 'x') + '\n'));

    // The name has 78 characters, within the limit of 80. With timestamp, space and line break the
    // line takes 104 bytes, or 107 with microseconds, so the file would grow to at least 65604.
    // The old size and the new batch count together.
    writeFile(scope.logPath(), QByteArray(65500, 'x'));
    const QString name = QStringLiteral("replace.") + QString(70, QLatin1Char('r')); // a line of ~100 bytes
    diagnostics.record(name);
    const QByteArray log = scope.log();
    // The new name contains no x, so finding none proves that the old content is gone, not just
    // shortened.
    EXPECT_FALSE(log.contains('x'));
    EXPECT_EQ(scope.events(), QStringList{name});
    EXPECT_LE(log.size(), DesktopDiagnostics::kMaxLogBytes);
}

TEST(DiagnosticsLog, UnwritableFolderLosesTheBatchSilentlyAndLaterRecordsTryAgain)
{
    DiagnosticsFolderScope scope;
    // A plain file where a parent folder of the log should be.
    const QString blocker = QFileInfo(QFileInfo(scope.folder()).absolutePath()).absoluteFilePath();
    // This works only while the parent folder does not exist yet, since a directory cannot be
    // opened as a file.
    writeFile(blocker, "not a folder");
    DesktopDiagnostics::instance().record("lost.record");
    // Without waiting for the attempt to end, a missing log would prove nothing.
    DiagnosticsFolderScope::settle();
    EXPECT_FALSE(QFileInfo::exists(scope.logPath()));

    ASSERT_TRUE(QFile::remove(blocker));
    DesktopDiagnostics::instance().record("kept.record");
    // Only the later record appears: the failed batch is not kept for another try, and the failure
    // does not stop later writes.
    EXPECT_EQ(scope.events(), QStringList{QStringLiteral("kept.record")});
}

TEST(DiagnosticsLog, RecordsFromAWorkerThreadJoinTheQueueOnTheUiThread)
{
    DiagnosticsFolderScope scope;
    // QThread::create leaves ownership with the caller, hence the unique_ptr.
    std::unique_ptr<QThread> worker(QThread::create([] {
        for (int i = 0; i < 3; ++i)
            DesktopDiagnostics::instance().record(QStringLiteral("worker.%1").arg(i));
    }));
    worker->start();
    // This blocks the UI thread without running its events, so record() on the worker must return
    // without waiting for the UI thread, or the wait would time out.
    ASSERT_TRUE(worker->wait(5000));
    // The lines arrive through the UI thread's queue, so they are polled for and not expected
    // right after the join.
    ASSERT_TRUE(test_wait::until([&] { return scope.events().size() == 3; }, 3000));
    EXPECT_EQ(scope.events(), (QStringList{"worker.0", "worker.1", "worker.2"}));
}

TEST(DiagnosticsLog, FolderIsUnderLocalAppDataOrElseTheDataHome)
{
    const QByteArray previousLocal = qgetenv("LOCALAPPDATA");
    const QByteArray previousData = qgetenv("XDG_DATA_HOME");
    QTemporaryDir local, data;
    // Both variables are set for the first question, which shows that LOCALAPPDATA wins. An empty
    // LOCALAPPDATA then counts as absent and the data home is used.
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    qputenv("LOCALAPPDATA", local.path().toUtf8());
    // EXPECT and not ASSERT, so that a failure still reaches the lines that restore the
    // environment.
    EXPECT_EQ(startup_test::runTask(DesktopDiagnostics::instance()._diagnosticsDirectory()),
              local.path() + QStringLiteral("/MarvoDesktop/Diagnostics"));
    qputenv("LOCALAPPDATA", "");
    EXPECT_EQ(startup_test::runTask(DesktopDiagnostics::instance()._diagnosticsDirectory()),
              data.path() + QStringLiteral("/MarvoDesktop/Diagnostics"));
    EXPECT_FALSE(QFileInfo::exists(data.path() + QStringLiteral("/MarvoDesktop")))
        << "asking does not create it";
    qputenv("LOCALAPPDATA", previousLocal);
    qputenv("XDG_DATA_HOME", previousData);
}

TEST(DiagnosticsHandlers, DetachedTaskErrorsAndQtCriticalMessagesAreRecorded)
{
    DiagnosticsFolderScope scope;
    DesktopDiagnostics::instance().installErrorHandlers();
    // The sleep makes the exception surface from the event loop after startDetached has returned.
    // The lambda object dies at the end of this statement, which is harmless because it captures
    // nothing the coroutine could still need.
    startDetached(
        []() -> QCoro::Task<void> {
            co_await QCoro::sleepFor(1ms);
            throw DiagnosticsPlainError();
        }(),
        "failing test task");
    // Waiting for the first record before raising the second fixes their order for the checks
    // below.
    ASSERT_TRUE(test_wait::until([&] { return scope.log().contains("error.uncaught"); }, 3000));
    qCritical("critical with user text %s", "hello-secret");
    const QStringList records = scope.records();
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records.at(0), QStringLiteral("error.uncaught DiagnosticsPlainError"));
    // The message kind takes the place of an exception type; the message text is left out.
    EXPECT_TRUE(records.at(1).startsWith(QStringLiteral("error.ui QtCriticalMsg")))
        << records.at(1).toStdString();
    EXPECT_FALSE(scope.log().contains("hello-secret"));
    EXPECT_FALSE(scope.log().contains("secret message"));
}

TEST(DiagnosticsHandlers, ErrorsEscapingEventHandlersReachTheLogThroughTheEngineHook)
{
    DiagnosticsFolderScope scope;
    EXPECT_FALSE(engine_errors::hasHandler()) << "the reset before each test removes the hook";
    DesktopDiagnostics::instance().installErrorHandlers();
    ASSERT_TRUE(engine_errors::hasHandler());
    // What the host's application object does with an exception caught at event dispatch.
    engine_errors::report(std::make_exception_ptr(DiagnosticsPlainError()), "event dispatch");
    // The same exception is "error.uncaught" when it comes from a detached task and "error.ui"
    // when it comes through the hook. The exact match also shows that the context text "event
    // dispatch" is not written.
    EXPECT_EQ(scope.records(), QStringList{QStringLiteral("error.ui DiagnosticsPlainError")});
    EXPECT_FALSE(scope.log().contains("secret"));
}

// Gives each report test a fixed version text. The reader and the timeout belong to shared state,
// so TearDown resets them even after a failed ASSERT has ended the test body.
class DiagnosticsReport : public ::testing::Test {
protected:
    void SetUp() override
    {
        DesktopDiagnostics::instance().versionReader = []() -> QCoro::Task<QString> {
            co_return QStringLiteral("2.0.8+208");
        };
    }
    void TearDown() override
    {
        DesktopDiagnostics::instance().versionReader = []() -> QCoro::Task<QString> { co_return QString(); };
        DesktopDiagnostics::reportStepTimeout = 2000ms;
    }
    // Drives the report coroutine to its end and returns its text, so tests can treat it as a
    // plain call.
    QString report() { return startup_test::runTask(DesktopDiagnostics::instance().report()); }

    // As a member it is constructed before SetUp and destroyed after TearDown, so the folder is in
    // place for the whole test.
    DiagnosticsFolderScope scope;
};

TEST_F(DiagnosticsReport, HoldsSystemVersionAndBothFilesInOrder)
{
    DesktopDiagnostics::instance().record("startup.window");
    // The crash text has no line break of its own; the report adds one after each file it
    // includes.
    writeFile(QDir(scope.folder()).filePath("last-native-crash.log"), "2026-12-14T10:00:00Z code=0xC0000005");
    const QString text = report();
    const QStringList lines = text.split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 5);
    EXPECT_EQ(lines.at(0), QStringLiteral("Telvi桌面端诊断"));
    EXPECT_TRUE(lines.at(1).startsWith(QStringLiteral("系统 ")));
    EXPECT_EQ(lines.at(2), QStringLiteral("版本 2.0.8+208"));
    EXPECT_TRUE(lines.at(3).endsWith(QStringLiteral(" startup.window")));
    // desktop.log ends in its own line break, then the report adds one.
    EXPECT_TRUE(lines.at(4).isEmpty());
    EXPECT_EQ(lines.at(5), QStringLiteral("2026-12-14T10:00:00Z code=0xC0000005"));
    EXPECT_FALSE(text.contains(QStringLiteral("本地诊断记录暂不可读")));
}

TEST_F(DiagnosticsReport, ReportWaitsForTheWriteInFlight)
{
    DesktopDiagnostics::instance().record("just.before");
    ASSERT_TRUE(DesktopDiagnostics::instance().isWriteInFlight());
    // The leading space and the line break tie the match to a complete event name at the end of
    // its record.
    EXPECT_TRUE(report().contains(QStringLiteral(" just.before\n")));
}

TEST_F(DiagnosticsReport, MissingOrOversizedFilesAreSkippedWithoutAWord)
{
    EXPECT_EQ(report().split(QLatin1Char('\n')).size(), 4); // header, system, version, final empty part

    // An oversized log leaves no notice, in contrast to an unreadable one. The crash line must
    // follow the version directly, so even an empty line in between would fail the check.
    writeFile(scope.logPath(), QByteArray(70000, 'a'));
    writeFile(QDir(scope.folder()).filePath("last-native-crash.log"), "crash line");
    const QString text = report();
    EXPECT_FALSE(text.contains(QStringLiteral("aaaa")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("版本 2.0.8+208\ncrash line\n")));
}

TEST_F(DiagnosticsReport, UnreadableRecordsAndVersionAreNamed)
{
    // The bytes ff fe are not valid UTF-8. One bad line discards the whole log, so "ok line" is
    // missing too and only the notice follows the version. The space after \xfe also ends the
    // escape, since the b of "broken" is a hex digit.
    writeFile(scope.logPath(), QByteArray("ok line\n\xff\xfe broken\n"));
    EXPECT_TRUE(report().endsWith(QStringLiteral("版本 2.0.8+208\n本地诊断记录暂不可读\n")));

    QFile::remove(scope.logPath());
    // With no co_ keyword in its body this lambda is not a coroutine: it throws during the call
    // itself, before any task exists. The report must guard the call as well as the await.
    DesktopDiagnostics::instance().versionReader = []() -> QCoro::Task<QString> {
        throw std::runtime_error("no version");
    };
    EXPECT_TRUE(report().contains(QStringLiteral("\n版本读取失败\n")));

    // A reader that answers only after the report gave up on it. It is let go at the end, so no part of
    // it outlives the test.
    DesktopDiagnostics::reportStepTimeout = 50ms;
    // Copies share one outcome: completing this one later wakes the reader waiting on its own
    // copy.
    SharedOutcome<QString> lateVersion;
    // Shared ownership keeps the flag alive for the suspended reader as well as for the test.
    const auto readerEnded = std::make_shared<bool>(false);
    DesktopDiagnostics::instance().versionReader = [lateVersion, readerEnded]() -> QCoro::Task<QString> {
        // Copied before suspending: the reader object may be replaced while this waits.
        const SharedOutcome<QString> late = lateVersion;
        const std::shared_ptr<bool> ended = readerEnded;
        QString text = co_await late;
        *ended = true;
        co_return text;
    };
    // Nothing completes the outcome yet, so the report waits 50 ms for the version, writes the
    // failure line and goes on.
    const QString slow = report();
    EXPECT_TRUE(slow.contains(QStringLiteral("\n版本读取失败\n")));
    EXPECT_FALSE(slow.contains(QStringLiteral("late")));
    lateVersion.complete(QStringLiteral("late"));
    EXPECT_TRUE(test_wait::until([&] { return *readerEnded; }, 3000));
}

TEST_F(DiagnosticsReport, ButtonCopiesTheReportAndConfirms)
{
    QWidget window;
    window.resize(400, 300);
    // The window owns the button and deletes it when the test ends.
    auto *button = new DesktopDiagnosticsButton(&window);
    window.show();
    EXPECT_EQ(button->text(), S::current()->diagnostics_copy());
    EXPECT_EQ(button->iconSize(), QSize(18, 18));
    EXPECT_FALSE(button->icon().isNull());
    // Cleared so that text left from before cannot satisfy the checks.
    QGuiApplication::clipboard()->clear();
    writeFile(QDir(scope.folder()).filePath("last-native-crash.log"), "crash for clipboard");

    // Must be set before the click. It is short enough for the bar to vanish within the wait
    // below, yet long enough for the polling to see it.
    DesktopDiagnosticsButton::snackBarDuration = 100ms;
    button->click();
    // The click only starts the report. The confirmation is awaited first and the clipboard read
    // afterwards, because the copy is not there when click() returns.
    ASSERT_TRUE(test_wait::until([&] { return !button->snackBarText().isEmpty(); }, 3000));
    EXPECT_EQ(button->snackBarText(), S::current()->diagnostics_copied());
    const QString copied = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(copied.startsWith(QStringLiteral("Telvi桌面端诊断\n")));
    EXPECT_TRUE(copied.contains(QStringLiteral("crash for clipboard")));
    EXPECT_TRUE(test_wait::until([&] { return button->snackBarText().isEmpty(); }, 3000));
    DesktopDiagnosticsButton::snackBarDuration = 4000ms;
}

} // namespace diagnostics_test
