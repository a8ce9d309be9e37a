#pragma once

#include "engine/services/audio_recording_service.h"

#include <QElapsedTimer>

class PluginRegistrar;
class QAudioInput;
class QMediaCaptureSession;
class QMediaRecorder;

// Voice recording from the default microphone into a file, on Qt Multimedia.
class AudioRecordingPlugin : public AudioRecordingService {
    Q_OBJECT
public:
    static void registerWith(PluginRegistrar &registrar);

    explicit AudioRecordingPlugin(QObject *parent = nullptr);
    ~AudioRecordingPlugin() override;

    // A recorder of its own on the default microphone (QMediaCaptureSession, QAudioInput, QMediaRecorder).
    // AAC-LC counts as supported when the media backend lists AAC among the encoders of M4A files.
    std::unique_ptr<Recorder> createRecorder() override;
    static bool canEncodeAacLc();

    QCoro::Task<bool> start(const QString &filePath) override;
    QCoro::Task<Recording> stop() override;
    void cancel() override;
    bool isRecording() const override;

private:
    void ensureSession();
    void removeCancelled();

    QMediaCaptureSession *m_session = nullptr;
    QAudioInput *m_input = nullptr;
    QMediaRecorder *m_recorder = nullptr;
    QString m_filePath;
    QElapsedTimer m_elapsed;
    bool m_cancelPending = false;
};
