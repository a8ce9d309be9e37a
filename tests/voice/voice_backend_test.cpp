// The real media backend on a machine without audio devices (as on the build servers): the encoders the
// recorder relies on exist, files they write are recognised and decode to the expected length, and the real
// microphone capture says that there is no microphone.

#include <gtest/gtest.h>

#include <QAudioBuffer>
#include <QAudioDecoder>
#include <QAudioDevice>
#include <QDir>
#include <QFile>
#include <QMediaDevices>
#include <QProcess>
#include <QStandardPaths>

#include "app/desktop/desktop_voice_exception.h"
#include "app/desktop/microphone_voice_capture.h"
#include "app/utils/detached_task.h"
#include "app/views/chat/voice/windows_voice_playback.h"
#include "plugins/audio_recording_plugin.h"
#include "plugins/permissions_plugin.h"
#include "tests/support/wait_until.h"
#include "l10n/s.h"

namespace voice_backend_test {

// Encodes one second of a 44100 Hz mono tone as AAC-LC with voaacenc into `path`, through `tail`
// (the muxing end of the pipeline). Empty when it worked, else what went wrong.
QString encodeSecond(const QString &path, const QStringList &tail)
{
    const QString gst = QStandardPaths::findExecutable(QStringLiteral("gst-launch-1.0"));
    if (gst.isEmpty())
        return QStringLiteral("gst-launch-1.0 is missing (scripts/deps installs gstreamer1.0-tools)");
    QStringList arguments{QStringLiteral("-q"),
                          QStringLiteral("audiotestsrc"),
                          QStringLiteral("num-buffers=1"),
                          QStringLiteral("samplesperbuffer=44100"),
                          QStringLiteral("!"),
                          QStringLiteral("audio/x-raw,rate=44100,channels=1"),
                          QStringLiteral("!"),
                          QStringLiteral("audioconvert"),
                          QStringLiteral("!"),
                          QStringLiteral("voaacenc"),
                          QStringLiteral("bitrate=96000"),
                          QStringLiteral("!"),
                          QStringLiteral("aacparse")};
    arguments << tail << QStringLiteral("!") << QStringLiteral("filesink")
              << QStringLiteral("location=") + path;
    QProcess gstLaunch;
    gstLaunch.start(gst, arguments);
    if (!gstLaunch.waitForFinished(60000) || gstLaunch.exitCode() != 0)
        return QStringLiteral("gst-launch-1.0 failed: ") +
               QString::fromUtf8(gstLaunch.readAllStandardError());
    return QString();
}

// Decodes `path` with the media backend; the number of sample frames, -1 on a decoder error.
qint64 decodedFrames(const QString &path)
{
    QAudioDecoder decoder;
    qint64 frames = 0;
    bool done = false;
    bool failed = false;
    QObject::connect(&decoder, &QAudioDecoder::bufferReady, &decoder, [&] {
        while (decoder.bufferAvailable())
            frames += decoder.read().frameCount();
    });
    QObject::connect(&decoder, &QAudioDecoder::finished, &decoder, [&] { done = true; });
    QObject::connect(&decoder, qOverload<QAudioDecoder::Error>(&QAudioDecoder::error), &decoder,
                     [&](QAudioDecoder::Error) { failed = true; });
    decoder.setSource(QUrl::fromLocalFile(path));
    decoder.start();
    if (!test_wait::until([&] { return done || failed; }, 60000) || failed)
        return -1;
    return frames;
}

TEST(VoiceBackend, AacLcFilesAreWrittenRecognisedAndDecoded)
{
    EXPECT_TRUE(AudioRecordingPlugin::canEncodeAacLc());
    const struct {
        const char *file;
        QStringList tail;
        const char *extension;
    } cases[] = {
        {"tone.m4a", {QStringLiteral("!"), QStringLiteral("mp4mux")}, "m4a"},
        {"tone.aac",
         {QStringLiteral("!"), QStringLiteral("audio/mpeg,mpegversion=4,stream-format=adts")},
         "aac"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = QDir(QDir::tempPath()).filePath(QString::fromUtf8(c.file));
        const QString problem = encodeSecond(path, c.tail);
        ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(WindowsVoicePlayback::audioExtension(file.readAll()).value_or(QString()),
                  QString::fromUtf8(c.extension));
        const qint64 frames = decodedFrames(path);
        // Encoder priming and padding move the length by at most a few AAC frames of 1024 samples.
        EXPECT_NEAR(double(frames), 44100.0, 3 * 1024.0);
    }
}

TEST(VoiceBackend, TheRealCaptureFindsNoMicrophoneHere)
{
    if (!QMediaDevices::audioInputs().isEmpty())
        GTEST_SKIP() << "this machine has an audio input";
    AudioRecordingPlugin recording;
    auto permissions = std::make_shared<PermissionsPlugin>();
    MicrophoneVoiceCapture capture(recording.createRecorder(), [permissions] {
        return permissions->request(PermissionService::Kind::Microphone);
    });
    QString text;
    bool done = false;
    startDetached(
        [](MicrophoneVoiceCapture *c, QString *message, bool *ended) -> QCoro::Task<void> {
            try {
                auto starting = c->start();
                co_await std::move(starting);
            } catch (const DesktopVoiceException &refused) {
                *message = refused.message;
            }
            *ended = true;
        }(&capture, &text, &done),
        "test start");
    ASSERT_TRUE(test_wait::until([&] { return done; }));
    EXPECT_EQ(text, S::current()->mic_no_device());
    bool disposed = false;
    startDetached(
        [](MicrophoneVoiceCapture *c, bool *ended) -> QCoro::Task<void> {
            auto disposing = c->dispose();
            co_await std::move(disposing);
            *ended = true;
        }(&capture, &disposed),
        "test dispose");
    ASSERT_TRUE(test_wait::until([&] { return disposed; }));
    EXPECT_TRUE(QDir(QDir::tempPath()).entryList({QStringLiteral("marvo-voice-*")}, QDir::Dirs).isEmpty());
}

} // namespace voice_backend_test
