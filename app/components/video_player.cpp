/*
 * Wraps one playback service for a single URL: create() obtains it, the constructor forwards its
 * signals, and initialize() opens the URL and waits until it is ready. The result of the opening
 * lives in a shared outcome, which the service's signals settle and each initialize() call awaits.
 * After release() the service is gone, so the playback methods do nothing or return empty values,
 * and initialize() throws.
 */
#include "app/components/video_player.h"

#include <stdexcept>

#include "app/utils/app_state.h"
#include "app/utils/shared_outcome.h"
#include "engine/plugin_registrar.h"
#include "engine/services/video_playback_service.h"
#include "engine/settings.h"

struct VideoPlayer::Opening {
    SharedOutcome<void> outcome;
};

// Returns null for a URL that is not allowed as well as when no playback service can be had, so
// the caller has to check the result.
std::unique_ptr<VideoPlayer> VideoPlayer::create(const QUrl &url)
{
    if (!url.isLocalFile() && !Settings::isAllowedEndpoint(url))
        return nullptr;
    PluginRegistrar *registrar = app_state::pluginRegistrar();
    const std::shared_ptr<VideoPlayerFactory> players =
        registrar ? registrar->service<VideoPlayerFactory>() : nullptr;
    std::unique_ptr<VideoPlaybackService> service = players ? players->createPlayer() : nullptr;
    if (!service)
        return nullptr;
    return std::unique_ptr<VideoPlayer>(new VideoPlayer(url, std::move(service)));
}

VideoPlayer::VideoPlayer(QUrl url, std::unique_ptr<VideoPlaybackService> service)
    : m_url(std::move(url)), m_service(std::move(service))
{
    VideoPlaybackService *s = m_service.get();
    connect(s, &VideoPlaybackService::frameChanged, this, &VideoPlayer::frameChanged);
    connect(s, &VideoPlaybackService::changed, this, &VideoPlayer::changed);
    connect(s, &VideoPlaybackService::bufferingChanged, this, [this](bool buffering) {
        m_buffering = buffering;
        emit bufferingChanged(buffering);
    });
    connect(s, &VideoPlaybackService::errorOccurred, this, [this](const QString &message) {
        if (m_opening)
            m_opening->outcome.fail(std::make_exception_ptr(std::runtime_error(message.toStdString())));
        emit errorOccurred(message);
    });
    connect(s, &VideoPlaybackService::initialized, this, [this] {
        if (m_opening)
            m_opening->outcome.complete();
    });
}

VideoPlayer::~VideoPlayer()
{
    if (m_opening)
        m_opening->outcome.fail(std::make_exception_ptr(std::runtime_error("the player was released")));
    if (m_service)
        m_service->pause();
}

QCoro::Task<void> VideoPlayer::initialize()
{
    if (!m_service)
        throw std::runtime_error("the player was released");
    // The URL is opened once; later calls wait on the same outcome, including one that already
    // failed.
    if (!m_opening) {
        // Set before open(), so a signal emitted during that call finds an outcome to settle.
        m_opening = std::make_shared<Opening>();
        m_service->open(m_url);
        // Covers a service that is ready as soon as open() returns, without relying on its signal.
        if (m_service->isInitialized())
            m_opening->outcome.complete();
    }
    // The shared state outlives this player: a release while waiting fails the wait instead of leaving it.
    const std::shared_ptr<Opening> opening = m_opening;
    const SharedOutcome<void> outcome = opening->outcome;
    co_await outcome;
}

bool VideoPlayer::isInitialized() const
{
    return m_service && m_opening && m_opening->outcome.isSettled() && !m_opening->outcome.error();
}

void VideoPlayer::setLooping(bool looping)
{
    if (m_service)
        m_service->setLooping(looping);
}

void VideoPlayer::play()
{
    if (m_service && !m_service->isPlaying())
        m_service->play();
}

void VideoPlayer::pause()
{
    if (m_service && m_service->isPlaying())
        m_service->pause();
}

qint64 VideoPlayer::positionMs() const
{
    return m_service ? m_service->positionMs() : 0;
}

qint64 VideoPlayer::durationMs() const
{
    return m_service ? m_service->durationMs() : 0;
}

bool VideoPlayer::isPlaying() const
{
    return m_service && m_service->isPlaying();
}

QCoro::Task<void> VideoPlayer::release()
{
    if (m_opening)
        m_opening->outcome.fail(std::make_exception_ptr(std::runtime_error("the player was released")));
    // m_service is emptied first, so the player already counts as released; the disconnect keeps
    // signals of the final pause() from being forwarded.
    if (std::unique_ptr<VideoPlaybackService> service = std::move(m_service)) {
        disconnect(service.get(), nullptr, this, nullptr);
        service->pause();
    }
    // currentFrame() now gives a null image, so a view that repaints on this signal drops the last
    // picture.
    emit frameChanged();
    co_return;
}

QImage VideoPlayer::currentFrame() const
{
    return m_service ? m_service->currentFrame() : QImage();
}
