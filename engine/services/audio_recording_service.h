#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

// Records the microphone into a file (voice messages).
class AudioRecordingService : public QObject {
    Q_OBJECT
public:
    struct Recording {
        QString filePath; // empty when nothing was recorded
        qint64 durationMs = 0;
    };

    // One recording into one file, as a voice message's recorder uses it: each caller makes its own.
    // Failures of start and stop are std::runtime_error.
    class Recorder {
    public:
        enum class Encoder { aacLc, wav };
        struct Configuration {
            Encoder encoder = Encoder::aacLc;
            int sampleRate = 44100;
            int numChannels = 1;
            int bitRate = 96000;
            // The platform applies no processing; these stay off.
            bool autoGain = false;
            bool echoCancel = false;
            bool noiseSuppress = false;
        };
        struct InputDevice {
            QString id;
            QString label;
        };

        virtual ~Recorder() = default;
        virtual QCoro::Task<bool> hasPermission() = 0;
        virtual QCoro::Task<QList<InputDevice>> listInputDevices() = 0;
        virtual QCoro::Task<bool> isEncoderSupported(Encoder encoder) = 0;
        virtual QCoro::Task<void> start(Configuration configuration, QString path) = 0;
        // The written file's path; none when nothing was recorded.
        virtual QCoro::Task<std::optional<QString>> stop() = 0;
        // Stops without keeping anything.
        virtual QCoro::Task<void> cancel() = 0;
        // Releases the microphone; the recorder is not used afterwards.
        virtual QCoro::Task<void> dispose() = 0;
    };

    using QObject::QObject;
    ~AudioRecordingService() override = default;

    // A new recorder of its own for the caller; none where the platform has no way to record.
    virtual std::unique_ptr<Recorder> createRecorder() { return nullptr; }

    // Starts recording into `filePath` (the container follows the suffix, e.g. ".m4a", ".aac", ".wav").
    // False when recording cannot start (no device, no permission, already recording).
    virtual QCoro::Task<bool> start(const QString &filePath) = 0;
    // Stops and finishes the file.
    virtual QCoro::Task<Recording> stop() = 0;
    // Stops and deletes the file.
    virtual void cancel() = 0;
    virtual bool isRecording() const = 0;

signals:
    // Input level while recording, 0.0 .. 1.0.
    void amplitudeChanged(double level);
    void errorOccurred(const QString &message);
};
