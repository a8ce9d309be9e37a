#pragma once

#include <QImage>
#include <QObject>
#include <QUrl>

#include <memory>

// One video player: decodes a local file or a remote address and hands each frame over as an image that the
// page paints, so the app needs no video widget of the platform's.
class VideoPlaybackService : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~VideoPlaybackService() override = default;

    // Loads `source`; initialized() follows once it can play (never, when it cannot be read).
    virtual void open(const QUrl &source) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void seek(qint64 positionMs) = 0;
    virtual void setLooping(bool looping) = 0;

    virtual bool isInitialized() const = 0;
    virtual bool isPlaying() const = 0;
    virtual bool isLooping() const = 0;
    virtual qint64 positionMs() const = 0;
    // 0 until known.
    virtual qint64 durationMs() const = 0;
    virtual QImage currentFrame() const = 0;

signals:
    void initialized();
    // The position, the playing state or the duration changed.
    void changed();
    void frameChanged();
    // The player waits for data (true) or has enough to go on (false).
    void bufferingChanged(bool buffering);
    void errorOccurred(const QString &message);
};

// Makes players; each caller owns its own and deletes it to release it.
class VideoPlayerFactory {
public:
    virtual ~VideoPlayerFactory() = default;
    virtual std::unique_ptr<VideoPlaybackService> createPlayer() = 0;
};
