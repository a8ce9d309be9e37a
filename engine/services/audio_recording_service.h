#pragma once

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

// Records the microphone into a file (voice messages).
class AudioRecordingService : public QObject {
    Q_OBJECT
public:
    struct Recording {
        QString filePath; // empty when nothing was recorded
        qint64 durationMs = 0;
    };

    using QObject::QObject;
    ~AudioRecordingService() override = default;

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
