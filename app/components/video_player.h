#pragma once

#include <QImage>
#include <QObject>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <memory>

class VideoPlaybackService;

// One video player of the platform's video service, as the pages use it: made for an address, initialised
// as a task that fails with the player's message, released as a task. The platform player it wraps is
// deleted at release (or with this object).
class VideoPlayer : public QObject {
    Q_OBJECT
public:
    // A player for `url` from the registered video service; none without one (no media module), or when
    // the address may not be fetched (remote video: https, or http on this machine only).
    static std::unique_ptr<VideoPlayer> create(const QUrl &url);
    ~VideoPlayer() override;

    const QUrl &url() const { return m_url; }

    // Opens the address and completes once it can play; throws std::runtime_error with the player's message
    // when it cannot be read or is released meanwhile. A second call joins the first.
    QCoro::Task<void> initialize();
    bool isInitialized() const;

    void setLooping(bool looping);
    void play();
    void pause();
    bool isPlaying() const;
    bool isBuffering() const { return m_buffering; }
    // Where playback stands and how long the video is; 0 before it is known and after release.
    qint64 positionMs() const;
    qint64 durationMs() const;
    // Stops and deletes the platform player; harmless twice.
    QCoro::Task<void> release();
    bool isReleased() const { return !m_service; }

    // The newest decoded frame; null before the first one and after release.
    QImage currentFrame() const;

signals:
    void frameChanged();
    void bufferingChanged(bool buffering);
    // Playing state, position or duration changed.
    void changed();
    void errorOccurred(const QString &message);

private:
    VideoPlayer(QUrl url, std::unique_ptr<VideoPlaybackService> service);

    struct Opening;

    QUrl m_url;
    std::unique_ptr<VideoPlaybackService> m_service;
    std::shared_ptr<Opening> m_opening;
    bool m_buffering = false;
};
