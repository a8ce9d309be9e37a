// A voice message from the recorder to the listener, through the stand-in service: the chat's voice mode
// records (a capture that hands over a prepared sound file), sends, the message goes out as type 2 with the
// uploaded file's URL and whole seconds, and the file at that URL plays on the other side.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QToolButton>

#include <memory>

#include "app/desktop/desktop_voice_capture.h"
#include "app/desktop/desktop_voice_controls.h"
#include "app/utils/detached_task.h"
#include "app/utils/json_util.h"
#include "app/views/chat/chat.h"
#include "app/views/chat/chat_media_sender.h"
#include "app/views/chat/entity/voice_msg_entity.h"
#include "app/views/chat/voice/voice_widget.h"
#include "app/views/chat/voice/windows_voice_playback.h"
#include "devservice/voice_seed.h"
#include "engine/services/audio_playback_service.h"
#include "tests/chat/chat_screen_fixture.h"
#include "tests/media/media_test_support.h"
#include "l10n/s.h"
#include "app/generated/toolkit_locale.h"

namespace voice_message_journey_test {

using Phase = DesktopVoiceControls::Phase;

// Hands over `sound` as the recording, written when the recording stops.
class PreparedCapture : public DesktopVoiceCapture {
public:
    PreparedCapture(QString path, QByteArray sound) : m_path(std::move(path)), m_sound(std::move(sound)) {}
    QCoro::Task<void> start() override { co_return; }
    QCoro::Task<std::optional<QString>> stop() override
    {
        media_test::writeFile(m_path, m_sound);
        const QString path = m_path;
        co_return path;
    }
    // Removing the file here lets the test tell from its absence that the capture was disposed of
    // after sending.
    QCoro::Task<void> dispose() override
    {
        QFile::remove(m_path);
        co_return;
    }

private:
    QString m_path;
    QByteArray m_sound;
};

// Takes the place of the sound device: it copies the file it is told to play into the caller's
// byte array, which must outlive the player.
class ListeningPlayer : public AudioPlaybackService {
public:
    explicit ListeningPlayer(QByteArray *heard) : m_heard(heard) {}
    void play(const QUrl &source, bool) override
    {
        // toLocalFile() is empty for an http URL, so nothing is heard unless the playback has
        // fetched the sound into a local file first.
        QFile file(source.toLocalFile());
        if (file.open(QIODevice::ReadOnly))
            *m_heard = file.readAll();
        m_state = State::Playing;
    }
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
    QByteArray *m_heard;
    State m_state = State::Stopped;
};

class VoiceJourney : public ChatScreenTest {
protected:
    void SetUp() override
    {
        S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
        ChatScreenTest::SetUp();
        // Needs dev(), so it follows the base class's SetUp; TearDown releases it before the base
        // class's part.
        m_bucket = std::make_unique<media_test::BucketSettings>(dev());
        ChatMediaSender::install();
    }
    void TearDown() override
    {
        m_bucket.reset();
        ChatScreenTest::TearDown();
    }

private:
    std::unique_ptr<media_test::BucketSettings> m_bucket;
};

TEST_F(VoiceJourney, ARecordingGoesOutAsAVoiceMessageThatThePeerPlays)
{
    const QByteArray sound = voice_seed::wav(std::chrono::milliseconds(3200));
    const QString recorded = QDir(QDir::tempPath()).filePath(QStringLiteral("recorded.wav"));
    // The factory holds its own copies of the path and the sound, so it does not depend on this
    // test's locals whenever it is called.
    VoiceWidget::setCaptureFactoryOverride(
        [recorded, sound] { return std::make_shared<PreparedCapture>(recorded, sound); });
    Chat *chat = openRoute<Chat>(session(0, QStringLiteral("bob"), QStringLiteral("Bob")));
    connectIm();

    chat->voiceSwitch()->click();
    ASSERT_TRUE(chat->voiceMode());
    DesktopVoiceControls *controls = chat->voiceWidget()->controls();
    // One button starts, stops and sends, depending on the phase. Starting and stopping are
    // coroutines, so the test waits for each phase before it clicks again; an early click would
    // act on the previous phase.
    controls->button()->click();
    ASSERT_TRUE(test_wait::until([&] { return controls->phase() == Phase::recording; }));
    // Moves the controls' time on without a real wait, by the same 3200 ms that the prepared sound
    // lasts. The label and the message both give this as 3 whole seconds.
    ui_clock::advance(std::chrono::milliseconds(3200));
    controls->button()->click();
    ASSERT_TRUE(test_wait::until([&] { return controls->phase() == Phase::ready; }));
    EXPECT_EQ(controls->label(), QStringLiteral("发送语音 · 3s"));
    controls->button()->click();
    ASSERT_TRUE(test_wait::until([&] { return controls->phase() == Phase::idle; }, 20000));
    EXPECT_EQ(controls->label(), S::current()->voice_record_start());
    // Sent: the recording's file went with its capture.
    EXPECT_FALSE(QFile::exists(recorded));

    const ChatVM::MessageList *list = ChatVM::instance().messageList(QStringLiteral("bob"), 0);
    ASSERT_TRUE(list && !list->empty());
    // A copy, because the waits below let the app run on and the list may change meanwhile.
    const ChatRecord sent = list->front();
    EXPECT_EQ(sent.msgType, 2);
    const VoiceMsgEntity body = VoiceMsgEntity::fromJson(*json_util::parse(sent.text.value_or(QString())));
    EXPECT_EQ(body.voiceDuration, 3);
    const QString url = body.voiceUrl.value_or(QString());
    ASSERT_TRUE(url.startsWith(dev().baseUrl())) << url.toStdString();
    // The fingerprint ties the record in the chat's list to the frame the service received.
    const QString fp = sent.fingerPrintOfProtocal.value_or(QString());
    // The record in the list shows only the sender's side. The message counts as gone out when a
    // data frame with the same fingerprint and a voiceUrl has reached the service.
    ASSERT_TRUE(test_wait::until([&] {
        for (const auto &frame : dev().im().framesOfType(Protocol::kData)) {
            if (frame.frame && frame.frame->fp.value_or(QString()) == fp &&
                frame.frame->dataContent.value_or(QString()).contains(QStringLiteral("voiceUrl")))
                return true;
        }
        return false;
    }));

    // The peer's player fetches the URL and plays the very sound recorded.
    QByteArray heard;
    WindowsVoicePlayback listener([&heard] { return std::make_unique<ListeningPlayer>(&heard); });
    int row = 0;
    QStringList errors;
    startDetached(
        listener.play(
            &row, url, [&errors](const QString &text) { errors << text; }, [](std::chrono::milliseconds) {}),
        "peer plays");
    // Ends on an error as well as on sound, so a failed download is reported with its text and not
    // as a timeout.
    ASSERT_TRUE(test_wait::until([&] { return !heard.isEmpty() || !errors.isEmpty(); }));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char(',')).toStdString();
    // Equal bytes show that upload, storage and download left the recording unchanged.
    EXPECT_EQ(heard, sound);
}

} // namespace voice_message_journey_test
