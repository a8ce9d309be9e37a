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

void AudioRecordingPlugin::registerWith(PluginRegistrar &registrar)
{
    registrar.registerService<AudioRecordingService>(std::make_shared<AudioRecordingPlugin>());
}

AudioRecordingPlugin::AudioRecordingPlugin(QObject *parent) : AudioRecordingService(parent) {}

AudioRecordingPlugin::~AudioRecordingPlugin()
{
    if (m_recorder)
        m_recorder->stop();
}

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
    m_cancelPending = false;
    const QString written = m_recorder->actualLocation().toLocalFile();
    QFile::remove(written.isEmpty() ? m_filePath : written);
}

QCoro::Task<bool> AudioRecordingPlugin::start(const QString &filePath)
{
    if (isRecording() || filePath.isEmpty() || QMediaDevices::audioInputs().isEmpty())
        co_return false;
    ensureSession();
    QMediaFormat format;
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
    const qint64 duration = m_elapsed.elapsed();
    m_recorder->stop();
    if (m_recorder->recorderState() != QMediaRecorder::StoppedState) {
        // The awaiter is named first: g++ 12 may destroy a temporary inside a co_await expression twice.
        auto stateChanged = qCoro(m_recorder, &QMediaRecorder::recorderStateChanged);
        co_await std::move(stateChanged);
    }
    if (!self)
        co_return recording;
    const QString written = m_recorder->actualLocation().toLocalFile();
    recording.filePath = written.isEmpty() ? m_filePath : written;
    recording.durationMs = m_recorder->duration() > 0 ? m_recorder->duration() : duration;
    co_return recording;
}

void AudioRecordingPlugin::cancel()
{
    if (!isRecording())
        return;
    m_cancelPending = true;
    m_recorder->stop();
    if (m_cancelPending && m_recorder->recorderState() == QMediaRecorder::StoppedState)
        removeCancelled();
}

bool AudioRecordingPlugin::isRecording() const
{
    return m_recorder && m_recorder->recorderState() != QMediaRecorder::StoppedState;
}
