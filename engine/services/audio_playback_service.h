#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

// Plays one sound at a time (voice messages, ring tones).
class AudioPlaybackService : public QObject {
    Q_OBJECT
public:
    enum class State { Stopped, Playing, Paused };
    Q_ENUM(State)

    using QObject::QObject;
    ~AudioPlaybackService() override = default;

    // Starts `source` (local file or URL) from the beginning, stopping whatever was playing. `loop` repeats
    // it until stop().
    virtual void play(const QUrl &source, bool loop = false) = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void stop() = 0;
    virtual void seek(qint64 positionMs) = 0;
    // 0.0 .. 1.0
    virtual void setVolume(double volume) = 0;

    virtual State state() const = 0;
    virtual QUrl source() const = 0;
    virtual qint64 positionMs() const = 0;
    virtual qint64 durationMs() const = 0;

signals:
    void stateChanged(AudioPlaybackService::State state);
    void positionChanged(qint64 positionMs);
    // The source played to its end (not emitted for stop() or when looping).
    void finished();
    void errorOccurred(const QString &message);
};

// Makes players of their own, beside the one registered AudioPlaybackService: a short prompt played on
// one of them never stops or replaces the voice message the shared player is playing.
class AudioPlayerFactory {
public:
    virtual ~AudioPlayerFactory() = default;
    // A new stopped player; the caller owns it.
    virtual std::unique_ptr<AudioPlaybackService> createPlayer() = 0;
};
