/*
 * Records from the microphone into files through Qt Multimedia, in two independent ways. The
 * plugin itself keeps one capture session, built at the first start() and reused, and guards it
 * with isRecording(). createRecorder() hands out recorders that build a fresh set of capture
 * objects for each start and drop it on release. In both, stopping may finish later than the call,
 * so the stop coroutines wait for the recorder's state change before they report a path, and the
 * plugin's cancel removes its file only after that change.
 */
#include "plugins/audio_recording_plugin.h"

#include "engine/plugin_registrar.h"

#include <QAudioDevice>
#include <QAudioInput>
#include <QCameraDevice>
#include <QFile>
#include <QFileInfo>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaRecorder>
#include <QPointer>
#include <QUrl>

#include <qcoro/qcorosignal.h>

#include <stdexcept>

namespace {

// One voice recording. The capture objects are made when recording starts, so that asking about devices
// and encoders never opens the microphone.
class QtVoiceRecorder : public AudioRecordingService::Recorder {
public:
    ~QtVoiceRecorder() override { release(); }

    QCoro::Task<bool> hasPermission() override
    {
        // Qt 6.4 has no permission model of its own; the app asks its PermissionService before this.
        co_return true;
    }

    // Each entry pairs the device id, turned from bytes into text, with the readable description.
    QCoro::Task<QList<InputDevice>> listInputDevices() override
    {
        QList<InputDevice> devices;
        const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
        for (const QAudioDevice &device : inputs)
            devices.append({QString::fromUtf8(device.id()), device.description()});
        co_return devices;
    }

    QCoro::Task<bool> isEncoderSupported(Encoder encoder) override
    {
        // WAV is answered without querying the media backend; the AAC answer depends on what that
        // backend can write.
        co_return encoder == Encoder::wav || AudioRecordingPlugin::canEncodeAacLc();
    }

    QCoro::Task<void> start(Configuration configuration, QString path) override
    {
        // Both refusals reach the caller when it awaits the task, because an exception thrown in a
        // coroutine is kept in its task.
        if (m_disposed)
            throw std::runtime_error("recorder disposed");
        if (m_recorder && m_recorder->recorderState() != QMediaRecorder::StoppedState)
            throw std::runtime_error("already recording");
        // Drops what an earlier, finished recording left behind, so no start inherits its error or
        // format.
        release();
        m_session = new QMediaCaptureSession();
        // The default microphone is looked up at each start, so a default changed between two
        // recordings is picked up by the second.
        m_input = new QAudioInput(QMediaDevices::defaultAudioInput());
        m_recorder = new QMediaRecorder();
        m_session->setAudioInput(m_input);
        m_session->setRecorder(m_recorder);
        QMediaFormat format;
        if (configuration.encoder == Encoder::aacLc) {
            format.setFileFormat(QMediaFormat::Mpeg4Audio);
            format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
        } else {
            format.setFileFormat(QMediaFormat::Wave);
            format.setAudioCodec(QMediaFormat::AudioCodec::Wave);
        }
        m_recorder->setMediaFormat(format);
        m_recorder->setAudioSampleRate(configuration.sampleRate);
        m_recorder->setAudioChannelCount(configuration.numChannels);
        m_recorder->setAudioBitRate(configuration.bitRate);
        // The bit rate set above takes effect only in a bit-rate mode; under Qt's default of
        // constant quality it would be ignored.
        m_recorder->setEncodingMode(QMediaRecorder::ConstantBitRateEncoding);
        m_recorder->setOutputLocation(QUrl::fromLocalFile(path));
        m_path = path;
        m_recorder->record();
        // record() returns nothing, so a failure to start has to be read from the error and the
        // state. The capture objects are released before the throw, which leaves the recorder
        // ready for another start().
        if (m_recorder->error() != QMediaRecorder::NoError ||
            m_recorder->recorderState() == QMediaRecorder::StoppedState) {
            release();
            throw std::runtime_error("recording did not start");
        }
        co_return;
    }

    // Gives no path when nothing is being recorded, when the recorder was deleted during the wait,
    // or when it ended with an error.
    QCoro::Task<std::optional<QString>> stop() override
    {
        // A local guarded pointer, because release() clears the member while this coroutine may
        // still be waiting.
        QPointer<QMediaRecorder> recorder = m_recorder;
        if (!recorder || recorder->recorderState() == QMediaRecorder::StoppedState)
            co_return std::nullopt;
        recorder->stop();
        // A recorder that stopped inside stop() has already sent its signal; waiting for it then
        // would never end.
        if (recorder->recorderState() != QMediaRecorder::StoppedState) {
            // The file is finished only once the recorder has stopped.
            auto stopped = qCoro(recorder.data(), &QMediaRecorder::recorderStateChanged);
            co_await std::move(stopped);
        }
        if (!recorder || recorder->error() != QMediaRecorder::NoError)
            co_return std::nullopt;
        // The backend may write to another location than the one asked for, so its own answer
        // comes first and the requested path is the fallback.
        const QString written = recorder->actualLocation().toLocalFile();
        const QString path = written.isEmpty() ? m_path : written;
        co_return path;
    }

    QCoro::Task<void> cancel() override
    {
        if (m_recorder && m_recorder->recorderState() != QMediaRecorder::StoppedState)
            m_recorder->stop();
        co_return;
    }

    QCoro::Task<void> dispose() override
    {
        // Never reset, so every later start() is refused.
        m_disposed = true;
        release();
        co_return;
    }

private:
    void release()
    {
        // Deleted from the event loop: a stop may still be waiting on the recorder's signal.
        if (m_recorder) {
            // Ends a running or paused recording before its objects are handed over for deletion.
            if (m_recorder->recorderState() != QMediaRecorder::StoppedState)
                m_recorder->stop();
            m_recorder->deleteLater();
        }
        if (m_session)
            m_session->deleteLater();
        if (m_input)
            m_input->deleteLater();
        // Deferred deletion leaves the guarded pointers set until the event loop runs, so they are
        // cleared by hand; start() can then build new objects at once.
        m_recorder = nullptr;
        m_session = nullptr;
        m_input = nullptr;
    }

    QPointer<QMediaCaptureSession> m_session;
    QPointer<QAudioInput> m_input;
    QPointer<QMediaRecorder> m_recorder;
    // The path asked for at start(), used when the recorder names no actual location.
    QString m_path;
    bool m_disposed = false;
};

} // namespace

std::unique_ptr<AudioRecordingService::Recorder> AudioRecordingPlugin::createRecorder()
{
    return std::make_unique<QtVoiceRecorder>();
}

bool AudioRecordingPlugin::canEncodeAacLc()
{
    // Asks about encoding in particular, since a backend may be able to read AAC without being
    // able to write it.
    return QMediaFormat(QMediaFormat::Mpeg4Audio)
        .supportedAudioCodecs(QMediaFormat::Encode)
        .contains(QMediaFormat::AudioCodec::AAC);
}

void AudioRecordingPlugin::registerWith(PluginRegistrar &registrar)
{
    registrar.registerService<AudioRecordingService>(std::make_shared<AudioRecordingPlugin>());
}

AudioRecordingPlugin::AudioRecordingPlugin(QObject *parent) : AudioRecordingService(parent) {}

AudioRecordingPlugin::~AudioRecordingPlugin()
{
    // No recorder exists until the first start(). The capture objects are children of the plugin,
    // so QObject deletes them afterwards.
    if (m_recorder)
        m_recorder->stop();
}

// Runs its body once: the early return also keeps the two signal connections from being made
// twice, which would report each error twice.
void AudioRecordingPlugin::ensureSession()
{
    // Opened on first use so that merely starting the program does not touch the microphone.
    if (m_session)
        return;
    m_session = new QMediaCaptureSession(this);
    m_input = new QAudioInput(this);
    m_recorder = new QMediaRecorder(this);
    m_session->setAudioInput(m_input);
    m_session->setRecorder(m_recorder);
    connect(m_recorder, &QMediaRecorder::errorOccurred, this,
            [this](QMediaRecorder::Error, const QString &message) { emit errorOccurred(message); });
    // The file is finished only once the recorder has stopped; a cancelled one is removed then.
    connect(m_recorder, &QMediaRecorder::recorderStateChanged, this,
            [this](QMediaRecorder::RecorderState state) {
                if (state == QMediaRecorder::StoppedState && m_cancelPending)
                    removeCancelled();
            });
}

void AudioRecordingPlugin::removeCancelled()
{
    // Cleared first, so the state handler and cancel() cannot both remove the file, and a later
    // ordinary stop keeps its recording.
    m_cancelPending = false;
    const QString written = m_recorder->actualLocation().toLocalFile();
    QFile::remove(written.isEmpty() ? m_filePath : written);
}

QCoro::Task<bool> AudioRecordingPlugin::start(const QString &filePath)
{
    // A recording still being stopped or cancelled counts as running, so m_filePath cannot change
    // before that file is dealt with.
    if (isRecording() || filePath.isEmpty() || QMediaDevices::audioInputs().isEmpty())
        co_return false;
    ensureSession();
    QMediaFormat format;
    // The suffix is lower-cased and picks the format: "Note.WAV" gives "wav" and a Wave file,
    // while "note.m4a", or a name with no suffix, falls through to AAC in an MPEG-4 container.
    const QString suffix = QFileInfo(filePath).suffix().toLower();
    if (suffix == QStringLiteral("wav")) {
        format.setFileFormat(QMediaFormat::Wave);
        format.setAudioCodec(QMediaFormat::AudioCodec::Wave);
    } else if (suffix == QStringLiteral("aac")) {
        format.setFileFormat(QMediaFormat::AAC);
        format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
    } else {
        format.setFileFormat(QMediaFormat::Mpeg4Audio);
        format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
    }
    m_recorder->setMediaFormat(format);
    m_recorder->setOutputLocation(QUrl::fromLocalFile(filePath));
    m_filePath = filePath;
    m_recorder->record();
    // Own clock, kept as a fallback for the length that stop() reports.
    m_elapsed.start();
    co_return m_recorder->recorderState() == QMediaRecorder::RecordingState &&
        m_recorder->error() == QMediaRecorder::NoError;
}

QCoro::Task<AudioRecordingService::Recording> AudioRecordingPlugin::stop()
{
    Recording recording;
    if (!isRecording())
        co_return recording;
    QPointer<AudioRecordingPlugin> self(this);
    // Read before stopping, so the time spent finishing the file is not counted.
    const qint64 duration = m_elapsed.elapsed();
    m_recorder->stop();
    if (m_recorder->recorderState() != QMediaRecorder::StoppedState) {
        // The awaiter is named first: g++ 12 may destroy a temporary inside a co_await expression twice.
        auto stateChanged = qCoro(m_recorder, &QMediaRecorder::recorderStateChanged);
        co_await std::move(stateChanged);
    }
    // The plugin may have been destroyed during the wait; no member may be touched then, and the
    // empty recording is returned.
    if (!self)
        co_return recording;
    const QString written = m_recorder->actualLocation().toLocalFile();
    recording.filePath = written.isEmpty() ? m_filePath : written;
    // The recorder's own length wins when it is positive. If it reports 0 and the clock read 3200,
    // the recording is given as 3200 ms.
    recording.durationMs = m_recorder->duration() > 0 ? m_recorder->duration() : duration;
    co_return recording;
}

void AudioRecordingPlugin::cancel()
{
    if (!isRecording())
        return;
    // Set before stop(), because the state handler may run inside that call. It then removes the
    // file and clears the flag, and the check below does nothing; if the recorder stops later, the
    // handler does the removal at that time.
    m_cancelPending = true;
    m_recorder->stop();
    if (m_cancelPending && m_recorder->recorderState() == QMediaRecorder::StoppedState)
        removeCancelled();
}

bool AudioRecordingPlugin::isRecording() const
{
    // A paused recorder counts as recording too, as does one that has not yet finished stopping.
    return m_recorder && m_recorder->recorderState() != QMediaRecorder::StoppedState;
}
