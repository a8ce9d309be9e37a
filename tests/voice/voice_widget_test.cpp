// The chat input's voice mode (the recorder with the app's pause event and the chat's sender) and the
// video page that hands a video to the default browser.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

#include "app/desktop/desktop_voice_capture.h"
#include "app/desktop/desktop_voice_controls.h"
#include "app/desktop/external_browser_fallback.h"
#include "app/event/chat_voice_pause_event.h"
#include "app/event/event_bus.h"
#include "app/main.h"
#include "app/utils/detached_task.h"
#include "app/utils/ui_clock.h"
#include "app/views/chat/video_player_widget.h"
#include "app/views/chat/voice/voice_widget.h"
#include "app/views/chat/voice/windows_voice_playback.h"
#include "devservice/dev_service.h"
#include "devservice/voice_seed.h"
#include "engine/services/audio_playback_service.h"
#include "tests/support/wait_until.h"
#include "l10n/s.h"

namespace voice_widget_test {

using Phase = DesktopVoiceControls::Phase;

// Recorder with no microphone. Starting does nothing, and stopping writes a five-byte file at the
// given path and hands that path back. Disposing deletes the file and counts the call, so a test
// can tell whether, and how often, a recording was released.
class FileCapture : public DesktopVoiceCapture {
public:
    explicit FileCapture(QString path) : m_path(std::move(path)) {}
    QCoro::Task<void> start() override { co_return; }
    QCoro::Task<std::optional<QString>> stop() override
    {
        QFile out(m_path);
        if (out.open(QIODevice::WriteOnly))
            out.write("voice");
        const QString path = m_path;
        co_return path;
    }
    QCoro::Task<void> dispose() override
    {
        ++disposes;
        QFile::remove(m_path);
        co_return;
    }
    int disposes = 0;

private:
    QString m_path;
};

// Player that makes no sound and only remembers the state the last call put it in. It has no timer
// and reports no end of playback, so a message played through it stays current until something
// stops it.
class SilentPlayer : public AudioPlaybackService {
public:
    void play(const QUrl &, bool) override { m_state = State::Playing; }
    void pause() override { m_state = State::Paused; }
    void resume() override { m_state = State::Playing; }
    void stop() override { m_state = State::Stopped; }
    void seek(qint64) override {}
    void setVolume(double) override {}
    State state() const override { return m_state; }
    QUrl source() const override { return {}; }
    qint64 positionMs() const override { return 0; }
    qint64 durationMs() const override { return 0; }

private:
    State m_state = State::Stopped;
};

class VoiceMode : public ::testing::Test {
protected:
    // Time stands still unless a test advances it, so recording lengths are exact and need no real
    // waiting.
    void SetUp() override { ui_clock::setManual(true); }
    void TearDown() override
    {
        // The widget goes first, while the clock is still manual and `captures`, which its factory
        // lambda writes to through `this`, still exists.
        widget.reset();
        ui_clock::setManual(false);
    }

    void make(std::function<QCoro::Task<bool>(QString, int)> send)
    {
        widget = std::make_unique<VoiceWidget>(std::move(send), [this] {
            auto made =
                std::make_shared<FileCapture>(QDir(QDir::tempPath()).filePath(QStringLiteral("v.m4a")));
            // The fixture keeps its own reference, so `disposes` can still be read after the
            // widget has let go of the recorder.
            captures.append(made);
            return made;
        });
        widget->resize(400, 40);
        widget->show();
    }

    DesktopVoiceControls *controls() const { return widget->controls(); }
    // Starts a recording and lets `length` pass on the manual clock. The phase is awaited before
    // the clock moves, because starting is a coroutine and time advanced earlier might not count
    // towards the recording. A failed assertion here returns from this helper only, not from the
    // calling test.
    void recordFor(std::chrono::milliseconds length)
    {
        controls()->button()->click();
        ASSERT_TRUE(test_wait::until([&] { return controls()->phase() == Phase::recording; }));
        ui_clock::advance(length);
    }

    std::unique_ptr<VoiceWidget> widget;
    QList<std::shared_ptr<FileCapture>> captures;
};

// Follows the chain from the button to the player: the click that starts recording raises the
// pause event, the row's listener stops its own playback, and the playback is left without an
// owner.
TEST_F(VoiceMode, StartingARecordingStopsTheVoiceMessageThatPlays)
{
    DevService dev;
    ASSERT_NE(dev.start(), 0);
    dev.setReply(QStringLiteral("v/a.wav"),
                 DevService::textReply(voice_seed::wav(std::chrono::milliseconds(300)), "audio/wav"));
    WindowsVoicePlayback playback([] { return std::make_unique<SilentPlayer>(); });
    // The listener and the play call below both go through the shared instance, so it has to point
    // at this local object. It is cleared at the end because the object dies with the test.
    WindowsVoicePlayback::setInstance(&playback);
    // A message row as the chat's list has it: stops its own playback on the pause event.
    int row = 0;
    QStringList progress;
    QObject listener;
    app_main::eventBus().on<ChatVoicePauseEvent>(
        &listener, [&row](const ChatVoicePauseEvent &) { WindowsVoicePlayback::instance().stop(&row); });
    startDetached(WindowsVoicePlayback::instance().play(
                      &row, dev.baseUrl() + QStringLiteral("/v/a.wav"), [](const QString &) {},
                      [&progress](std::chrono::milliseconds at) { progress << QString::number(at.count()); }),
                  "test play");
    // Playback has to be under way before the click, otherwise the owner could be null without
    // anything having been stopped.
    ASSERT_TRUE(test_wait::until([&] { return !playback.currentFolder().isEmpty(); }));

    make([](QString, int) -> QCoro::Task<bool> { co_return true; });
    controls()->button()->click();
    ASSERT_TRUE(test_wait::until([&] { return playback.currentOwner() == nullptr; }));
    // Over the whole run exactly one progress report is expected, the one at 0 ms.
    EXPECT_EQ(progress, QStringList{QStringLiteral("0")});
    WindowsVoicePlayback::setInstance(nullptr);
}

TEST_F(VoiceMode, TheSendersAnswerDecidesWhetherTheRecordingStays)
{
    QList<std::pair<QString, int>> calls;
    // Used up in order, one per send: the first send is refused and the second accepted. A third
    // send would find the list empty.
    QList<bool> answers{false, true};
    make([&](QString path, int seconds) -> QCoro::Task<bool> {
        calls.append({path, seconds});
        co_return answers.takeFirst();
    });
    EXPECT_EQ(widget->height(), 40);
    recordFor(std::chrono::seconds(5));
    // The same button does each step: this click ends the recording, the next sends it, and the
    // one after the error sends it again.
    controls()->button()->click();
    ASSERT_TRUE(test_wait::until([&] { return controls()->phase() == Phase::ready; }));
    controls()->button()->click();
    ASSERT_TRUE(test_wait::until([&] { return controls()->errorText().has_value(); }));
    EXPECT_EQ(controls()->label(), S::current()->voice_record_send_failed());
    controls()->button()->click();
    ASSERT_TRUE(test_wait::until([&] { return controls()->phase() == Phase::idle; }));
    ASSERT_EQ(calls.size(), 2);
    // The clock was advanced by 5 seconds while recording, so the sender is given 5.
    EXPECT_EQ(calls[0].second, 5);
    // Path and length both match the first attempt, so the retry sends the kept recording and not
    // a new one.
    EXPECT_EQ(calls[1], calls[0]);
    // Counted over both sends. A release after the refused send as well would make this 2.
    EXPECT_EQ(captures.last()->disposes, 1);
}

TEST_F(VoiceMode, LeavingTheVoiceModeThrowsTheRecordingAway)
{
    make([](QString, int) -> QCoro::Task<bool> { co_return true; });
    recordFor(std::chrono::seconds(3));
    controls()->button()->click();
    ASSERT_TRUE(test_wait::until([&] { return controls()->phase() == Phase::ready; }));
    // Hiding the widget is all it takes to leave the voice mode. The finished but unsent recording
    // is dropped and the controls return to idle.
    widget->hide();
    ASSERT_TRUE(test_wait::until([&] { return controls()->phase() == Phase::idle; }));
    EXPECT_EQ(controls()->label(), S::current()->voice_record_start());
    EXPECT_EQ(captures.last()->disposes, 1);
}

// Runs the page through a good link, a link with the wrong scheme, text that is no link, and no
// argument at all. The fallback is present in each case; what differs is its message and whether
// it has an open button.
TEST(VideoPage, OffersTheBrowserForHttpsLinksOnly)
{
    const struct {
        std::optional<QVariant> argument;
        bool usable;
    } cases[] = {
        {QVariant(QStringLiteral("https://cdn.example.com/v/a.mp4")), true},
        {QVariant(QStringLiteral("http://cdn.example.com/v/a.mp4")), false},
        {QVariant(QStringLiteral("not a link")), false},
        {std::nullopt, false},
    };
    for (const auto &c : cases) {
        VideoPlayerWidget page(c.argument);
        SCOPED_TRACE(page.url().toStdString());
        ASSERT_NE(page.navBar(), nullptr);
        ASSERT_NE(page.fallback(), nullptr);
        EXPECT_EQ(page.fallback()->usable(), c.usable);
        if (c.usable) {
            EXPECT_EQ(page.fallback()->messageLabel()->text(),
                      S::current()->chat_video_in_browser());
            // Just the host is shown, without scheme or path.
            EXPECT_EQ(page.fallback()->hostLabel()->text(), QStringLiteral("cdn.example.com"));
            EXPECT_NE(page.fallback()->openButton(), nullptr);
        } else {
            EXPECT_EQ(page.fallback()->messageLabel()->text(), S::current()->browser_link_invalid());
            EXPECT_EQ(page.fallback()->openButton(), nullptr);
        }
    }
}

} // namespace voice_widget_test
