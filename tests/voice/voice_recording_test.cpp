// The desktop voice recorder: the row's state machine over a fake capture on a manual clock (labels,
// ticking, the limits, every failure text, discarding on cancel, lifecycle, a covered page and disposal),
// and the microphone capture over a fake platform recorder (permission, devices, the two formats, the
// temporary folder, disposal while starting).

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFuture>
#include <QPromise>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>

#include "app/desktop/desktop_voice_capture.h"
#include "app/desktop/desktop_voice_controls.h"
#include "app/desktop/desktop_voice_exception.h"
#include "app/desktop/microphone_voice_capture.h"
#include "app/router/navigator.h"
#include "app/utils/detached_task.h"
#include "app/utils/future_awaiter.h"
#include "app/utils/ui_clock.h"
#include "tests/support/wait_until.h"
#include "l10n/s.h"
#include "app/generated/toolkit_locale.h"

namespace voice_recording_test {

using std::chrono::milliseconds;
using std::chrono::seconds;
using Phase = DesktopVoiceControls::Phase;

// A step the test lets finish when it chooses.
class Gate {
public:
    // The promise is marked as started up front, so open() has only to finish it to release
    // whoever awaits the future.
    Gate() { m_promise.start(); }
    QCoro::Task<void> wait()
    {
        FutureAwaiter<void> opened(m_promise.future());
        co_await opened;
    }
    void open()
    {
        // Finishing is guarded by the flag, so a second open() does nothing and a test may call it
        // without knowing whether the gate was already opened.
        if (!m_open)
            m_promise.finish();
        m_open = true;
    }

private:
    QPromise<void> m_promise;
    bool m_open = false;
};

// A capture that records into a file of the test's temporary folder.
class FakeCapture : public DesktopVoiceCapture {
public:
    // The two failures differ in what the row can show: named throws a DesktopVoiceException that
    // carries its own text, while other throws a plain runtime_error, for which the row has to
    // supply a general text.
    enum class StartFailure { none, named, other };
    // The results none and emptyFile are different outcomes here, no path against a path to a file
    // of zero bytes, but the row is expected to report both as no sound recorded.
    enum class StopResult { file, emptyFile, none, throws };

    StartFailure startFailure = StartFailure::none;
    QString namedText;
    StopResult stopResult = StopResult::file;
    // When null, start() goes straight on to the failure check. When set, start() is held there,
    // which keeps the row in Phase::starting for as long as the test needs.
    std::shared_ptr<Gate> startGate;
    int starts = 0;
    int stops = 0;
    int disposes = 0;
    // The path is the same for each fake, so a later recording overwrites an earlier one and
    // dispose() of one fake removes the file whichever fake wrote it.
    QString file = QDir(QDir::tempPath()).filePath(QStringLiteral("fake-voice.m4a"));

    QCoro::Task<void> start() override
    {
        ++starts;
        // The gate comes before the failure check, so a start can be held first and still fail
        // once released.
        if (startGate) {
            auto waiting = startGate->wait();
            co_await std::move(waiting);
        }
        if (startFailure == StartFailure::named)
            throw DesktopVoiceException(namedText);
        if (startFailure == StartFailure::other)
            throw std::runtime_error("device busy");
    }
    QCoro::Task<std::optional<QString>> stop() override
    {
        // Counted before the result is chosen, so a stop that throws or gives no file is counted
        // as well.
        ++stops;
        switch (stopResult) {
        case StopResult::file: {
            write("sound");
            const QString written = file;
            co_return written;
        }
        case StopResult::emptyFile: {
            write("");
            const QString written = file;
            co_return written;
        }
        case StopResult::none:
            co_return std::nullopt;
        case StopResult::throws:
            throw std::runtime_error("stop failed");
        }
        // Each enumerator above returns or throws, so this only closes the path after the switch.
        co_return std::nullopt;
    }
    QCoro::Task<void> dispose() override
    {
        // Counted per call, so a test that expects exactly 1 also notices a second disposal.
        // Removing a file that was never written or is already gone merely returns false.
        ++disposes;
        QFile::remove(file);
        co_return;
    }

private:
    void write(const QByteArray &bytes)
    {
        // Opening for writing creates or truncates the file even when no bytes follow, which is
        // how the emptyFile case gets a file that exists with length zero.
        QFile out(file);
        if (out.open(QIODevice::WriteOnly))
            out.write(bytes);
    }
};

// Shared between the fixture and the sender it gives the row, so a test can hold, fail or refuse a
// send that is still to come and read what was sent afterwards.
struct SendLog {
    QList<std::pair<QString, int>> calls;
    std::shared_ptr<Gate> gate;
    QList<bool> answers; // taken in order; true when empty
    bool throws = false;
};

// Time moves only through ui_clock::advance, while the coroutines run on the real event loop. A
// test therefore waits for a phase first and then advances by an exact amount, without depending
// on the speed of the machine.
class VoiceControls : public ::testing::Test {
protected:
    void SetUp() override { ui_clock::setManual(true); }
    void TearDown() override
    {
        // The row is destroyed before the clock is switched back, so a recording still open at the
        // end of a test does not meet the real clock.
        controls.reset();
        ui_clock::setManual(false);
    }

    void make()
    {
        std::shared_ptr<SendLog> sends = log;
        controls = std::make_unique<DesktopVoiceControls>(
            [sends](QString path, int secs) -> QCoro::Task<bool> {
                // The call is logged before the gate, so a test can check the path and the seconds
                // while the send is still pending. Only after the gate does the sender throw or
                // take its answer.
                sends->calls.append({path, secs});
                if (sends->gate) {
                    auto waiting = sends->gate->wait();
                    co_await std::move(waiting);
                }
                if (sends->throws)
                    throw std::runtime_error("upload failed");
                co_return sends->answers.isEmpty() ? true : sends->answers.takeFirst();
            },
            [this] { ++recordingStarted; },
            [this] {
                // A new fake is made for each recording. It is prepared before the row receives
                // it, and the list keeps a reference, so its counters can still be read after the
                // row has let go of it.
                auto made = std::make_shared<FakeCapture>();
                if (prepare)
                    prepare(*made);
                captures.append(made);
                return made;
            });
        controls->resize(400, DesktopVoiceControls::kHeight);
    }

    // Qt ignores click() on a disabled button, so a press acts only in phases where the row has
    // enabled it.
    void press() { controls->button()->click(); }
    // Lets queued completions (gates, detached steps) run.
    void settle() { QCoreApplication::processEvents(); }
    QString label() const { return controls->label(); }
    // Needs a recording to have been started before, since the list is empty until the row asks
    // for its first capture.
    FakeCapture &capture() { return *captures.last(); }

    // Starts a recording and lets it run for `elapsed`.
    void record(milliseconds elapsed)
    {
        // The phase is awaited before the clock moves, so the whole of the elapsed time falls into
        // the recording. A failed assertion here leaves only this helper, not the calling test.
        press();
        ASSERT_TRUE(test_wait::until([&] { return controls->phase() == Phase::recording; }));
        ui_clock::advance(elapsed);
    }

    std::shared_ptr<SendLog> log = std::make_shared<SendLog>();
    // Stays in force for later recordings until a test replaces it; when empty, the fake keeps its
    // defaults and both start and stop succeed.
    std::function<void(FakeCapture &)> prepare;
    QList<std::shared_ptr<FakeCapture>> captures;
    std::unique_ptr<DesktopVoiceControls> controls;
    int recordingStarted = 0;
};

TEST_F(VoiceControls, StartStopSendWithTheLabelsOfEachPhase)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    // Holding the capture's start is what makes the starting phase observable; the checks after
    // the press run before the gate opens.
    auto gate = std::make_shared<Gate>();
    prepare = [gate](FakeCapture &c) { c.startGate = gate; };
    make();
    EXPECT_EQ(controls->height(), 40);
    EXPECT_EQ(label(), S::current()->voice_record_start());
    EXPECT_TRUE(controls->buttonEnabled());
    EXPECT_FALSE(controls->cancelVisible());

    press();
    EXPECT_EQ(controls->phase(), Phase::starting);
    EXPECT_EQ(label(), S::current()->voice_record_opening_mic());
    EXPECT_FALSE(controls->button()->isEnabled());
    EXPECT_TRUE(controls->cancelVisible());
    // The callback has run by the time the microphone is still being opened, so it reports the
    // press and not a capture that succeeded.
    EXPECT_EQ(recordingStarted, 1);
    gate->open();
    ASSERT_TRUE(test_wait::until([&] { return controls->phase() == Phase::recording; }));
    EXPECT_EQ(label(), QStringLiteral("停止录音 · 0s"));
    EXPECT_EQ(controls->button()->toolTip(), label());
    // The label counts whole seconds and rounds down: 999 ms still shows 0s, one more millisecond
    // makes 1000 ms and 1s, and two further seconds make 3s.
    ui_clock::advance(milliseconds(999));
    EXPECT_EQ(label(), QStringLiteral("停止录音 · 0s"));
    ui_clock::advance(milliseconds(1));
    EXPECT_EQ(label(), QStringLiteral("停止录音 · 1s"));
    ui_clock::advance(seconds(2));
    EXPECT_EQ(label(), QStringLiteral("停止录音 · 3s"));

    press();
    ASSERT_TRUE(test_wait::until([&] { return controls->phase() == Phase::ready; }));
    EXPECT_EQ(label(), QStringLiteral("发送语音 · 3s"));
    // The ticker stopped with the recording.
    ui_clock::advance(seconds(5));
    EXPECT_EQ(label(), QStringLiteral("发送语音 · 3s"));

    // The sender is held from here on, so the sending phase, its label and the hidden cancel
    // button can be checked before the upload ends.
    log->gate = std::make_shared<Gate>();
    press();
    EXPECT_EQ(controls->phase(), Phase::sending);
    EXPECT_EQ(label(), S::current()->voice_record_sending());
    EXPECT_FALSE(controls->cancelVisible());
    ASSERT_EQ(log->calls.size(), 1);
    // The sender receives the path that stop() returned and the length in whole seconds, the same
    // 3 that the label showed.
    EXPECT_EQ(log->calls.first(), std::make_pair(capture().file, 3));
    log->gate->open();
    ASSERT_TRUE(test_wait::until([&] { return controls->phase() == Phase::idle; }));
    EXPECT_EQ(label(), S::current()->voice_record_start());
    // The capture is disposed once the send has succeeded, which also deletes the recorded file.
    EXPECT_EQ(capture().disposes, 1);
    EXPECT_FALSE(controls->errorText().has_value());
}

TEST_F(VoiceControls, RecordingsUnderASecondAreThrownAwayAndTwoMinutesStopByThemselves)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    make();
    // 900 ms is below the one second minimum, so the press discards the recording: the capture is
    // disposed without its stop() being called, and the reason takes the place of the usual start
    // label.
    record(milliseconds(900));
    press();
    ASSERT_TRUE(test_wait::until([&] { return controls->phase() == Phase::idle; }));
    EXPECT_EQ(label(), S::current()->voice_record_too_short());
    EXPECT_EQ(captures.last()->stops, 0);
    EXPECT_EQ(captures.last()->disposes, 1);

    // Pressing again after a failure starts anew.
    record(seconds(119));
    EXPECT_EQ(label(), QStringLiteral("停止录音 · 119s"));
    // 119 s plus 1 s reaches the limit of 120 s. No press follows, so the row itself has to stop
    // the capture and go on to the ready phase.
    ui_clock::advance(seconds(1));
    ASSERT_TRUE(test_wait::until([&] { return controls->phase() == Phase::ready; }));
    EXPECT_EQ(label(), QStringLiteral("发送语音 · 120s"));
    // One capture for the recording that was too short and a second for this one; a discarded
    // capture is not used again.
    EXPECT_EQ(captures.size(), 2);
    EXPECT_EQ(captures.last()->stops, 1);
}

TEST_F(VoiceControls, FailuresEndIdleWithTheirText)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    // The first two cases fail in start(), the other three in or after stop(). The texts are
    // written out rather than read from S, so the wording itself is checked too.
    const struct {
        const char *name;
        FakeCapture::StartFailure start;
        FakeCapture::StopResult stop;
        const char *text;
    } cases[] = {
        {"named start failure", FakeCapture::StartFailure::named, FakeCapture::StopResult::file,
         "未检测到可用的麦克风"},
        {"other start failure", FakeCapture::StartFailure::other, FakeCapture::StopResult::file,
         "无法录音，请检查麦克风及系统权限"},
        {"no file", FakeCapture::StartFailure::none, FakeCapture::StopResult::none,
         "没有录到声音，请检查麦克风"},
        {"empty file", FakeCapture::StartFailure::none, FakeCapture::StopResult::emptyFile,
         "没有录到声音，请检查麦克风"},
        {"stop throws", FakeCapture::StartFailure::none, FakeCapture::StopResult::throws,
         "录音保存失败，请重录"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        prepare = [&c](FakeCapture &f) {
            f.startFailure = c.start;
            f.namedText = S::current()->mic_no_device();
            f.stopResult = c.stop;
        };
        // Replaces the row of the previous case, so no error text or phase carries over.
        make();
        press();
        // A failing start ends the recording by itself; only the cases whose start succeeds reach
        // a second press, after 2 s so that they pass the one second minimum.
        if (c.start == FakeCapture::StartFailure::none) {
            ASSERT_TRUE(test_wait::until([&] { return controls->phase() == Phase::recording; }));
            ui_clock::advance(seconds(2));
            press();
        }
        ASSERT_TRUE(
            test_wait::until([&] { return controls->phase() == Phase::idle && controls->errorText(); }));
        EXPECT_EQ(label(), QString::fromUtf8(c.text));
        EXPECT_TRUE(controls->buttonEnabled());
        EXPECT_FALSE(controls->cancelVisible());
        // A failure leaves nothing to send, so the capture has to be disposed exactly once,
        // whether it failed while starting or while stopping.
        EXPECT_EQ(capture().disposes, 1);
    }
}

TEST_F(VoiceControls, AFailedSendKeepsTheRecordingForAnotherTry)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    make();
    record(seconds(4));
    press();
    ASSERT_TRUE(test_wait::until([&] { return controls->phase() == Phase::ready; }));

    // Three sends follow from this one answer: the first takes false and empties the list, the
    // second throws before it looks at the list, and the third finds it empty and so succeeds.
    log->answers = {false};
    press();
    // The phase was ready before the press and is ready again after the failure, so waiting for
    // the phase could pass too early. The error text is what shows that the send has ended.
    ASSERT_TRUE(test_wait::until([&] { return controls->errorText().has_value(); }));
    EXPECT_EQ(controls->phase(), Phase::ready);
    EXPECT_EQ(label(), S::current()->voice_record_send_failed());
    EXPECT_EQ(capture().disposes, 0);
    EXPECT_TRUE(QFile::exists(capture().file));

    // A sender that throws counts as not sent.
    log->throws = true;
    press();
    // Ready alone also held before this press; the second logged call proves that the new attempt
    // reached the sender.
    ASSERT_TRUE(
        test_wait::until([&] { return log->calls.size() == 2 && controls->phase() == Phase::ready; }));
    EXPECT_EQ(label(), S::current()->voice_record_send_failed());

    log->throws = false;
    press();
    ASSERT_TRUE(test_wait::until([&] { return controls->phase() == Phase::idle; }));
    ASSERT_EQ(log->calls.size(), 3);
    // Each attempt sends the same file and the same 4 s, so a retry reuses the finished recording
    // and its length.
    for (const auto &call : log->calls)
        EXPECT_EQ(call, std::make_pair(capture().file, 4));
    EXPECT_EQ(label(), S::current()->voice_record_start());
    EXPECT_EQ(capture().disposes, 1);
}

TEST_F(VoiceControls, AVanishedFileIsReportedBeforeAnythingIsSent)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    make();
    record(seconds(2));
    press();
    ASSERT_TRUE(test_wait::until([&] { return controls->phase() == Phase::ready; }));
    // Deleted behind the row's back while it is ready. The row has to look for the file before it
    // calls the sender, and since a retry could not help, it ends idle instead of staying ready.
    QFile::remove(capture().file);
    press();
    ASSERT_TRUE(test_wait::until([&] { return controls->phase() == Phase::idle; }));
    EXPECT_EQ(label(), S::current()->voice_record_file_gone());
    EXPECT_TRUE(log->calls.isEmpty());
    EXPECT_EQ(capture().disposes, 1);
}

TEST_F(VoiceControls, CancelWhileStartingEndsQuietly)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    auto gate = std::make_shared<Gate>();
    prepare = [gate](FakeCapture &c) { c.startGate = gate; };
    make();
    press();
    ASSERT_EQ(controls->phase(), Phase::starting);
    controls->cancelButton()->click();
    // The gate is still closed here, so cancelling must reach idle and dispose the capture without
    // waiting for its start to finish.
    ASSERT_TRUE(test_wait::until([&] { return controls->phase() == Phase::idle; }));
    EXPECT_EQ(label(), S::current()->voice_record_start());
    EXPECT_EQ(capture().disposes, 1);

    // The capture's start finishing late changes nothing: no recording, no ticking.
    gate->open();
    settle();
    ui_clock::advance(seconds(3));
    EXPECT_EQ(controls->phase(), Phase::idle);
    EXPECT_EQ(label(), S::current()->voice_record_start());
}

TEST_F(VoiceControls, HidingOrPausingTheAppDiscardsButLosingFocusDoesNot)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    // Inactive means lost focus, which is ordinary on a desktop, so the recording goes on. The
    // three states that discard are those in which the app is no longer in view or is going away.
    const struct {
        AppLifecycleState state;
        bool discards;
    } cases[] = {
        {AppLifecycleState::inactive, false}, {AppLifecycleState::resumed, false},
        {AppLifecycleState::hidden, true},    {AppLifecycleState::paused, true},
        {AppLifecycleState::detached, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(appLifecycleStateName(c.state).toStdString());
        make();
        record(seconds(2));
        controls->didChangeAppLifecycleState(c.state);
        if (c.discards) {
            ASSERT_TRUE(test_wait::until([&] { return controls->phase() == Phase::idle; }));
            EXPECT_EQ(label(), S::current()->voice_record_start());
            EXPECT_EQ(capture().disposes, 1);
        } else {
            // Something that must not happen cannot be waited for, so the queued events are run
            // once to give a wrongly started discard the chance to show.
            settle();
            EXPECT_EQ(controls->phase(), Phase::recording);
            EXPECT_EQ(capture().disposes, 0);
        }
    }
}

TEST_F(VoiceControls, ClosingTheScreenDuringASendLetsItFinishThenDisposes)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    make();
    record(seconds(3));
    press();
    ASSERT_TRUE(test_wait::until([&] { return controls->phase() == Phase::ready; }));
    log->gate = std::make_shared<Gate>();
    press();
    ASSERT_EQ(controls->phase(), Phase::sending);
    // Kept apart from the row, whose destruction must not take the counters with it.
    std::shared_ptr<FakeCapture> held = captures.last();
    controls.reset();
    settle();
    // The upload may still be reading the file, and disposing the capture deletes it, so disposal
    // has to wait until the send is over.
    EXPECT_EQ(held->disposes, 0);
    log->gate->open();
    ASSERT_TRUE(test_wait::until([&] { return held->disposes == 1; }));
    EXPECT_EQ(log->calls.size(), 1);

    // Closing while recording disposes at once.
    make();
    record(seconds(1));
    std::shared_ptr<FakeCapture> recording = captures.last();
    controls.reset();
    ASSERT_TRUE(test_wait::until([&] { return recording->disposes == 1; }));
}

TEST_F(VoiceControls, ACoveredChatPageDiscardsTheRecording)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    // Without a transition time the covered page does not pass through an animation while the test
    // waits.
    Navigator::setTransitionDurationMs(0);
    Navigator navigator;
    navigator.resize(500, 400);
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    make();
    // The layout makes the row a child of the page, so Qt deletes it from now on. The unique_ptr
    // has to give it up, or the row would be deleted twice.
    DesktopVoiceControls *row = controls.release();
    column->addWidget(row);
    navigator.pushPage(page, Navigator::Transition::none);
    navigator.show();
    ASSERT_TRUE(test_wait::forExposed(&navigator));
    row->button()->click();
    ASSERT_TRUE(test_wait::until([&] { return row->phase() == Phase::recording; }));

    // Nothing calls the row directly here: being covered by another page must be enough for it to
    // discard the recording.
    navigator.pushPage(new QWidget, Navigator::Transition::none);
    ASSERT_TRUE(test_wait::until([&] { return row->phase() == Phase::idle; }));
    EXPECT_EQ(row->label(), S::current()->voice_record_start());
    EXPECT_EQ(capture().disposes, 1);
}

// ---------------------------------------------------------------- the microphone capture

struct RecorderLog {
    // The capture owns its recorder, so the test sets the behaviour and reads the results through
    // this shared log, which remains after the recorder is gone.
    bool permission = true;
    QList<AudioRecordingService::Recorder::InputDevice> devices{
        {QStringLiteral("mic"), QStringLiteral("Mic")}};
    bool aacLc = true;
    std::shared_ptr<Gate> devicesGate;
    std::shared_ptr<Gate> startGate;
    std::optional<AudioRecordingService::Recorder::Configuration> configuration;
    QString path;
    // Set by start() and cleared by stop(), cancel() and dispose(), so it shows whether the
    // microphone would still be in use.
    bool running = false;
    int starts = 0;
    int cancels = 0;
    int disposes = 0;
};

class FakeRecorder : public AudioRecordingService::Recorder {
public:
    explicit FakeRecorder(std::shared_ptr<RecorderLog> log) : m_log(std::move(log)) {}

    QCoro::Task<bool> hasPermission() override { co_return m_log->permission; }
    QCoro::Task<QList<InputDevice>> listInputDevices() override
    {
        // The local copy lives in the coroutine's frame, so the code after the gate does not need
        // the recorder, which may have been disposed in the meantime.
        std::shared_ptr<RecorderLog> log = m_log;
        if (log->devicesGate) {
            auto waiting = log->devicesGate->wait();
            co_await std::move(waiting);
        }
        const QList<InputDevice> devices = log->devices;
        co_return devices;
    }
    QCoro::Task<bool> isEncoderSupported(Encoder encoder) override
    {
        // Wave is supported in each case and AAC-LC only when the log says so, which lets a test
        // force the fallback.
        co_return encoder == Encoder::wav || m_log->aacLc;
    }
    QCoro::Task<void> start(Configuration configuration, QString path) override
    {
        std::shared_ptr<RecorderLog> log = m_log;
        ++log->starts;
        log->configuration = configuration;
        log->path = path;
        log->running = true;
        // Opening a file does not create its folder, so the capture must have made the temporary
        // folder before it starts the recorder. The file is written before the gate, so a disposal
        // during the start has a folder with content to remove.
        QFile out(path);
        if (out.open(QIODevice::WriteOnly))
            out.write("recorded sound");
        if (log->startGate) {
            auto waiting = log->startGate->wait();
            co_await std::move(waiting);
        }
    }
    QCoro::Task<std::optional<QString>> stop() override
    {
        m_log->running = false;
        const QString path = m_log->path;
        co_return path;
    }
    QCoro::Task<void> cancel() override
    {
        ++m_log->cancels;
        m_log->running = false;
        co_return;
    }
    QCoro::Task<void> dispose() override
    {
        ++m_log->disposes;
        m_log->running = false;
        co_return;
    }

private:
    std::shared_ptr<RecorderLog> m_log;
};

QStringList captureFolders()
{
    // Looks through the system's temporary folder, so the checks for an empty list hold only if no
    // folder with this prefix was there beforehand.
    return QDir(QDir::tempPath()).entryList({QStringLiteral("marvo-voice-*")}, QDir::Dirs);
}

std::unique_ptr<MicrophoneVoiceCapture>
makeCapture(const std::shared_ptr<RecorderLog> &log,
            PermissionService::Status status = PermissionService::Status::Granted)
{
    return std::make_unique<MicrophoneVoiceCapture>(
        std::make_unique<FakeRecorder>(log),
        [status]() -> QCoro::Task<PermissionService::Status> { co_return status; });
}

// Runs a task to its end on the event loop; what it threw, if anything. (QCoro's waitFor does not return
// from a task that throws before its first suspension.)
template <class T> std::exception_ptr finish(QCoro::Task<T> task)
{
    bool done = false;
    std::exception_ptr thrown;
    // The lambda takes its values as parameters and captures nothing. Parameters are copied into
    // the coroutine's frame, while captures would vanish with the temporary lambda at the first
    // suspension.
    startDetached(
        [](QCoro::Task<T> running, bool *ended, std::exception_ptr *error) -> QCoro::Task<void> {
            try {
                auto awaited = std::move(running);
                co_await std::move(awaited);
            } catch (...) {
                *error = std::current_exception();
            }
            *ended = true;
        }(std::move(task), &done, &thrown),
        "test task");
    EXPECT_TRUE(test_wait::until([&] { return done; }));
    return thrown;
}

// Runs the capture's start to its end; the exception's text, empty when it started.
QString startText(MicrophoneVoiceCapture &capture)
{
    try {
        // The stored exception is thrown again so that its type can be told apart: a refusal gives
        // the text meant for the user, another standard exception its what().
        if (std::exception_ptr thrown = finish(capture.start()))
            std::rethrow_exception(thrown);
    } catch (const DesktopVoiceException &refused) {
        return refused.message;
    } catch (const std::exception &failed) {
        return QString::fromUtf8(failed.what());
    }
    return QString();
}

TEST(MicrophoneCapture, RefusesWithoutPermissionOrMicrophone)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    using S = PermissionService::Status;
    // A denial by the system and one by the recorder share one text, while Restricted is reported
    // as a missing microphone, just like an empty device list.
    const struct {
        const char *name;
        S status;
        bool recorderPermission;
        bool devices;
        const char *text;
    } cases[] = {
        {"denied", S::Denied, true, true, "请在系统设置中允许麦克风访问"},
        {"permanently denied", S::PermanentlyDenied, true, true, "请在系统设置中允许麦克风访问"},
        {"recorder refuses", S::Granted, false, true, "请在系统设置中允许麦克风访问"},
        {"restricted", S::Restricted, true, true, "未检测到可用的麦克风"},
        {"no input device", S::Granted, true, false, "未检测到可用的麦克风"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto log = std::make_shared<RecorderLog>();
        log->permission = c.recorderPermission;
        if (!c.devices)
            log->devices.clear();
        auto capture = makeCapture(log, c.status);
        EXPECT_EQ(startText(*capture), QString::fromUtf8(c.text));
        // A refusal has to come before the recorder starts and before a temporary folder is made,
        // so that nothing is left to clean up.
        EXPECT_EQ(log->starts, 0);
        EXPECT_TRUE(captureFolders().isEmpty());
        finish(capture->dispose());
    }
    // A machine without any recorder has no microphone either.
    MicrophoneVoiceCapture none(nullptr, nullptr);
    EXPECT_EQ(startText(none), MicrophoneVoiceCapture::noDeviceText());
}

TEST(MicrophoneCapture, RecordsAacLcWhereItCanAndWaveElsewhere)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    using Encoder = AudioRecordingService::Recorder::Encoder;
    // AAC-LC is taken when the recorder supports it. Otherwise the capture falls back to wave,
    // with its own file name and sample rate; both record a single channel.
    const struct {
        bool aacLc;
        const char *file;
        Encoder encoder;
        int sampleRate;
        int bitRate;
    } cases[] = {
        {true, "voice.m4a", Encoder::aacLc, 44100, 96000},
        {false, "voice.wav", Encoder::wav, 16000, 128000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        auto log = std::make_shared<RecorderLog>();
        log->aacLc = c.aacLc;
        auto capture = makeCapture(log);
        ASSERT_EQ(startText(*capture), QString());
        ASSERT_TRUE(log->configuration.has_value());
        EXPECT_EQ(log->configuration->encoder, c.encoder);
        EXPECT_EQ(log->configuration->sampleRate, c.sampleRate);
        EXPECT_EQ(log->configuration->numChannels, 1);
        EXPECT_EQ(log->configuration->bitRate, c.bitRate);
        EXPECT_FALSE(log->configuration->autoGain);
        EXPECT_FALSE(log->configuration->echoCancel);
        EXPECT_FALSE(log->configuration->noiseSuppress);
        const QStringList folders = captureFolders();
        ASSERT_EQ(folders.size(), 1);
        EXPECT_TRUE(folders.first().startsWith(QLatin1String("marvo-voice-")));
        EXPECT_EQ(log->path,
                  QDir(QDir(QDir::tempPath()).filePath(folders.first())).filePath(QString::fromUtf8(c.file)));

        EXPECT_EQ(QCoro::waitFor(capture->stop()), std::optional<QString>(log->path));
        finish(capture->dispose());
        // The second disposal must have no effect: the counters below stay at one cancel and one
        // dispose, although the recording had already been stopped.
        finish(capture->dispose());
        EXPECT_EQ(log->cancels, 1);
        EXPECT_EQ(log->disposes, 1);
        EXPECT_TRUE(captureFolders().isEmpty());
        EXPECT_TRUE(finish(capture->stop())); // closed: the stop is refused
    }
}

TEST(MicrophoneCapture, StopGivesNoneForAnEmptyFile)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    auto log = std::make_shared<RecorderLog>();
    auto capture = makeCapture(log);
    ASSERT_EQ(startText(*capture), QString());
    // The recorder still reports its path, so the capture has to check the size of the file itself
    // to return no recording.
    QFile(log->path).resize(0);
    EXPECT_EQ(QCoro::waitFor(capture->stop()), std::nullopt);
    finish(capture->dispose());
    EXPECT_TRUE(captureFolders().isEmpty());
}

TEST(MicrophoneCapture, DisposedWhileStartingLeavesNoRecorderRunningAndNoFolder)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    // Disposed while the devices are listed: start ends before any folder or recording.
    {
        auto log = std::make_shared<RecorderLog>();
        log->devicesGate = std::make_shared<Gate>();
        auto capture = makeCapture(log);
        bool ended = false;
        QString error;
        startDetached(
            [](MicrophoneVoiceCapture *c, bool *done, QString *text) -> QCoro::Task<void> {
                try {
                    auto starting = c->start();
                    co_await std::move(starting);
                } catch (const std::logic_error &closed) {
                    *text = QString::fromUtf8(closed.what());
                }
                *done = true;
            }(capture.get(), &ended, &error),
            "test start");
        // Disposal completes while start() is still suspended at the device list. When the gate
        // opens, start() finds the capture closed and ends with the logic_error caught above.
        finish(capture->dispose());
        log->devicesGate->open();
        ASSERT_TRUE(test_wait::until([&] { return ended; }));
        EXPECT_EQ(error, QStringLiteral("Desktop voice capture is closed"));
        EXPECT_EQ(log->starts, 0);
        EXPECT_FALSE(log->running);
        EXPECT_TRUE(captureFolders().isEmpty());
    }
    // Disposed while the recorder itself starts: it is stopped again and the folder is gone.
    {
        auto log = std::make_shared<RecorderLog>();
        log->startGate = std::make_shared<Gate>();
        auto capture = makeCapture(log);
        bool ended = false;
        // Here the flag is set only if start() returns normally, so waiting for it also proves
        // that a disposal at this late point does not make start() throw.
        startDetached(
            [](MicrophoneVoiceCapture *c, bool *done) -> QCoro::Task<void> {
                auto starting = c->start();
                co_await std::move(starting);
                *done = true;
            }(capture.get(), &ended),
            "test start");
        // The fake counts the start, marks itself running and writes its file before it waits at
        // the gate, so from here on the recorder is in the middle of starting.
        ASSERT_TRUE(test_wait::until([&] { return log->starts == 1; }));
        finish(capture->dispose());
        log->startGate->open();
        ASSERT_TRUE(test_wait::until([&] { return ended; }));
        EXPECT_FALSE(log->running);
        // At least one, because both the disposal and the start that finishes late may cancel the
        // recorder.
        EXPECT_GE(log->cancels, 1);
        EXPECT_TRUE(captureFolders().isEmpty());
    }
}

} // namespace voice_recording_test
