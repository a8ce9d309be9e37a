/*
 * Plays the new-message sound on a player made on demand and gives that player back after a quiet
 * spell. playPromptAudio() starts the sound and waits on one shared outcome, which the player's
 * signals, a timer or the destructor can settle. _busy keeps prompts and the idle release from
 * overlapping. A prompt that leaves a usable player behind arms a numbered release, and the next
 * prompt cancels it.
 */
#include "app/im/notice/audio_notice.h"

#include <QDebug>
#include <QPointer>
#include <QUrl>

#include <exception>
#include <stdexcept>

#include "app/utils/app_state.h"
#include "app/utils/ui_clock.h"
#include "engine/plugin_registrar.h"
#include "engine/process_state.h"
#include "engine/services/audio_playback_service.h"

// Resources of a static library are registered by hand, outside any namespace.
static void initNoticeSounds()
{
    Q_INIT_RESOURCE(notice_sounds);
}

namespace {

std::unique_ptr<AudioNotice> &audioNoticeInstance()
{
    static std::unique_ptr<AudioNotice> instance;
    return instance;
}

// Serves both the process-state reset and the end of the application; a later instance() call
// makes a new object.
void releaseAudioNotice()
{
    audioNoticeInstance().reset();
}

PROCESS_STATE_RESET("AudioNotice", releaseAudioNotice);

} // namespace

QString AudioNotice::soundUrl()
{
    // The static local registers the resources once, on the first call, before the URL can be
    // handed to a player.
    static const bool registered = [] {
        initNoticeSounds();
        return true;
    }();
    Q_UNUSED(registered);
    return QStringLiteral("qrc:/assets/") + QLatin1String(_windowsSound);
}

AudioNotice &AudioNotice::instance()
{
    auto &instance = audioNoticeInstance();
    if (!instance) {
        instance = std::make_unique<AudioNotice>(platformPlayerFactory());
        // Its player holds an audio output: it goes while the application still runs.
        app_state::releaseBeforeTheAppEnds(releaseAudioNotice);
    }
    return *instance;
}

AudioNotice::PlayerFactory AudioNotice::platformPlayerFactory()
{
    return []() -> std::unique_ptr<AudioPlaybackService> {
        PluginRegistrar *registrar = app_state::pluginRegistrar();
        const std::shared_ptr<AudioPlayerFactory> factory =
            registrar ? registrar->service<AudioPlayerFactory>() : nullptr;
        return factory ? factory->createPlayer() : nullptr;
    };
}

AudioNotice::AudioNotice(PlayerFactory factory, std::chrono::milliseconds playTimeout,
                         std::chrono::milliseconds releaseDelay, QObject *parent)
    : QObject(parent), m_factory(std::move(factory)), m_playTimeout(playTimeout), m_releaseDelay(releaseDelay)
{
}

AudioNotice::~AudioNotice()
{
    // Set before the outcome is failed, because that may resume the waiting prompt. The QPointer
    // in the prompt is not enough here: it is cleared only in ~QObject, after this body has run.
    m_closing = true;
    if (m_playing)
        m_playing->fail(std::make_exception_ptr(std::runtime_error("prompt abandoned")));
}

QCoro::Task<void> AudioNotice::playPromptAudio()
{
    if (_busy)
        co_return; // dropped: a prompt per burst of messages is enough
    _busy = true;
    cancelRelease();

    QPointer<AudioNotice> guard(this);
    const auto alive = [&guard] { return guard && !guard->m_closing; };
    QList<QMetaObject::Connection> connections;
    try {
        if (!_player && m_factory)
            _player = m_factory();
        // Ends in the handler below like a playback error; _busy is cleared again, so the next
        // prompt asks the factory once more.
        if (!_player)
            throw std::runtime_error("no audio player");
        AudioPlaybackService *player = _player.get();
        SharedOutcome<void> played;
        m_playing = played;
        // Connected before play(), so a signal emitted during that call is not lost.
        connections << connect(player, &AudioPlaybackService::finished, this,
                               [played]() mutable { played.complete(); });
        connections << connect(
            player, &AudioPlaybackService::errorOccurred, this, [played](const QString &message) mutable {
                played.fail(std::make_exception_ptr(std::runtime_error(message.toStdString())));
            });
        // This timer is not cancelled when the sound ends. It holds the outcome of its own prompt,
        // so firing late cannot end a newer one.
        ui_clock::singleShot(m_playTimeout, this, [played]() mutable {
            played.fail(std::make_exception_ptr(std::runtime_error("prompt did not finish in time")));
        });
        player->play(QUrl(soundUrl()));
        co_await played;
    } catch (...) {
        // After a failure or time-out the player is dropped, so the next prompt starts on a fresh
        // one.
        if (alive()) {
            qDebug().noquote() << QStringLiteral("播放消息提示音失败");
            _disposePlayer();
        }
    }
    if (!alive())
        co_return; // the instance went away while the prompt played
    // The player is kept for later prompts; without this, handlers of finished prompts would pile
    // up on it.
    for (const QMetaObject::Connection &connection : connections)
        disconnect(connection);
    m_playing.reset();
    _busy = false;
    // After a failure there is no player left, so no release is armed.
    if (_player)
        armRelease();
}

void AudioNotice::armRelease()
{
    // Numbers start at 1, which leaves 0 free for "none". If prompt one arms 1 and prompt two
    // cancels it and arms 2, the first timer finds 2 and does nothing.
    const quint64 armed = ++m_lastArmed;
    _releaseTimer = armed;
    ui_clock::singleShot(m_releaseDelay, this, [this, armed] {
        if (_releaseTimer == armed)
            _releaseWhenIdle();
    });
}

void AudioNotice::cancelRelease()
{
    _releaseTimer = 0;
}

void AudioNotice::_releaseWhenIdle()
{
    _releaseTimer = 0;
    if (_busy)
        return;
    _busy = true;
    _disposePlayer();
    _busy = false;
}

void AudioNotice::_disposePlayer()
{
    // Forgotten first, so nothing reaches a player that is being taken apart.
    std::unique_ptr<AudioPlaybackService> player = std::move(_player);
    if (!player)
        return;
    // An exception must not get out: playPromptAudio() calls this from its own handler and would
    // end with _busy still set. The local pointer destroys the player either way.
    try {
        player->stop();
    } catch (...) {
        qDebug().noquote() << QStringLiteral("释放消息提示音播放器失败");
    }
}
