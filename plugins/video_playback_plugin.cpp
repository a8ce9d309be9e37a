/*
 * Plays a video through QMediaPlayer and turns its signals into those of VideoPlaybackService.
 * Frames take two steps: the sink's handler stores the newest one under a lock, possibly on the
 * decoder's thread, and takeNewestFrame() later converts it on the object's own thread. The
 * remaining methods pass straight to the media player, which holds the position, the duration and
 * the playing state.
 */
#include "plugins/video_playback_plugin.h"

#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QVideoFrame>
#include <QVideoSink>

#include <utility>

#include "engine/plugin_registrar.h"
#include "plugins/video_processing_plugin.h"

namespace {

class VideoPlayers : public VideoPlayerFactory {
public:
    std::unique_ptr<VideoPlaybackService> createPlayer() override
    {
        return std::make_unique<VideoPlaybackPlugin>();
    }
};

} // namespace

void RegisterVideoPluginsWith(PluginRegistrar &registrar)
{
    VideoProcessingPlugin::registerWith(registrar);
    registrar.registerService<VideoPlayerFactory>(std::make_shared<VideoPlayers>());
}

VideoPlaybackPlugin::VideoPlaybackPlugin(QObject *parent)
    : VideoPlaybackService(parent), m_player(new QMediaPlayer(this)), m_sink(new QVideoSink(this))
{
    m_player->setVideoSink(m_sink);
    // Looked at once, at construction: with no output device m_output stays null and the player
    // gets no audio output.
    if (!QMediaDevices::audioOutputs().isEmpty()) {
        m_output = new QAudioOutput(this);
        m_player->setAudioOutput(m_output);
    }
    // Direct: the sink may report from the decoder's thread; only the hand-over happens there.
    connect(
        m_sink, &QVideoSink::videoFrameChanged, this,
        [this](const QVideoFrame &frame) {
            QMutexLocker lock(&m_pendingLock);
            m_pending = frame;
            if (m_conversionQueued)
                return;
            m_conversionQueued = true;
            QMetaObject::invokeMethod(this, &VideoPlaybackPlugin::takeNewestFrame, Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        // BufferingMedia counts as ready and as buffering. Going from LoadingMedia to LoadedMedia
        // emits initialized() first and then bufferingChanged(false); repeated statuses emit
        // nothing new.
        const bool ready = status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia ||
                           status == QMediaPlayer::BufferingMedia;
        if (ready && !m_initialized) {
            m_initialized = true;
            emit initialized();
        }
        const bool buffering = status == QMediaPlayer::BufferingMedia ||
                               status == QMediaPlayer::StalledMedia || status == QMediaPlayer::LoadingMedia;
        if (buffering != m_buffering) {
            m_buffering = buffering;
            emit bufferingChanged(buffering);
        }
    });
    connect(m_player, &QMediaPlayer::positionChanged, this, &VideoPlaybackService::changed);
    connect(m_player, &QMediaPlayer::durationChanged, this, &VideoPlaybackService::changed);
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, &VideoPlaybackService::changed);
    connect(m_player, &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error, const QString &message) { emit errorOccurred(message); });
}

VideoPlaybackPlugin::~VideoPlaybackPlugin()
{
    // The player and the sink are children, deleted by QObject's destructor after m_pending and
    // its lock are gone, so the frames have to be cut off here.
    m_player->stop();
    // No frame reaches this object any more once the sink is detached.
    m_player->setVideoSink(nullptr);
}

void VideoPlaybackPlugin::takeNewestFrame()
{
    QVideoFrame frame;
    {
        // The frame is taken and the flag cleared under one lock, so a frame arriving during the
        // conversion queues another call. The conversion itself runs outside the lock and does not
        // hold up the decoder.
        QMutexLocker lock(&m_pendingLock);
        frame = std::exchange(m_pending, QVideoFrame());
        m_conversionQueued = false;
    }
    const QImage image = frame.toImage();
    // A frame that cannot be converted leaves the previous image in place and is not announced.
    if (image.isNull())
        return;
    m_frame = image;
    emit frameChanged();
}

void VideoPlaybackPlugin::open(const QUrl &source)
{
    // Cleared before the source is set, so that initialized() is emitted for the new source even
    // if its status changes within the call.
    m_initialized = false;
    m_player->setSource(source);
}

void VideoPlaybackPlugin::play()
{
    m_player->play();
}

void VideoPlaybackPlugin::pause()
{
    m_player->pause();
}

void VideoPlaybackPlugin::seek(qint64 positionMs)
{
    m_player->setPosition(positionMs);
}

void VideoPlaybackPlugin::setLooping(bool looping)
{
    // Infinite is the value isLooping() compares with; 1 plays the source through once.
    m_player->setLoops(looping ? QMediaPlayer::Infinite : 1);
}

bool VideoPlaybackPlugin::isPlaying() const
{
    return m_player->playbackState() == QMediaPlayer::PlayingState;
}

bool VideoPlaybackPlugin::isLooping() const
{
    return m_player->loops() == QMediaPlayer::Infinite;
}

qint64 VideoPlaybackPlugin::positionMs() const
{
    return m_player->position();
}

qint64 VideoPlaybackPlugin::durationMs() const
{
    return m_player->duration();
}
