#pragma once

#include <QMutex>
#include <QVideoFrame>

#include "engine/services/video_playback_service.h"

class PluginRegistrar;
class QAudioOutput;
class QMediaPlayer;
class QVideoSink;

// Video playback on Qt Multimedia: a media player whose frames arrive through a video sink and are kept as
// the current image. Without an audio output the video plays silently. Frames reach the UI thread queued,
// only the newest kept.
class VideoPlaybackPlugin : public VideoPlaybackService {
    Q_OBJECT
public:
    explicit VideoPlaybackPlugin(QObject *parent = nullptr);
    ~VideoPlaybackPlugin() override;

    void open(const QUrl &source) override;
    void play() override;
    void pause() override;
    void seek(qint64 positionMs) override;
    void setLooping(bool looping) override;

    bool isInitialized() const override { return m_initialized; }
    bool isPlaying() const override;
    bool isLooping() const override;
    qint64 positionMs() const override;
    qint64 durationMs() const override;
    QImage currentFrame() const override { return m_frame; }

private:
    // Runs on the UI thread: converts the newest frame handed over (older ones were dropped unseen).
    void takeNewestFrame();

    QMediaPlayer *m_player = nullptr;
    QVideoSink *m_sink = nullptr;
    QAudioOutput *m_output = nullptr;
    bool m_initialized = false;
    bool m_buffering = false;
    QImage m_frame;
    // Filled from the decoder's thread; a conversion is queued only when none is pending, so a UI thread
    // that falls behind converts the newest frame once instead of every frame in turn.
    QMutex m_pendingLock;
    QVideoFrame m_pending;
    bool m_conversionQueued = false;
};

// Registers the media module's video services: processing (VideoProcessingService) and players
// (VideoPlayerFactory).
void RegisterVideoPluginsWith(PluginRegistrar &registrar);
