#include "plugins/audio_playback_plugin.h"

#include "engine/plugin_registrar.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaPlayer>

#include <algorithm>

namespace {

class AudioPlaybackPluginFactory : public AudioPlayerFactory {
public:
    std::unique_ptr<AudioPlaybackService> createPlayer() override
    {
        return std::make_unique<AudioPlaybackPlugin>();
    }
};

} // namespace

void AudioPlaybackPlugin::registerWith(PluginRegistrar &registrar)
{
    registrar.registerService<AudioPlaybackService>(std::make_shared<AudioPlaybackPlugin>());
    registrar.registerService<AudioPlayerFactory>(std::make_shared<AudioPlaybackPluginFactory>());
}

AudioPlaybackPlugin::AudioPlaybackPlugin(QObject *parent) : AudioPlaybackService(parent) {}

AudioPlaybackPlugin::~AudioPlaybackPlugin()
{
    if (m_player)
        m_player->stop();
}

bool AudioPlaybackPlugin::ensurePlayer()
{
    // The backend is opened on first use: creating it costs start-up time and opens the audio device.
    // Without any audio output, or with a backend that lacks its decoders (GStreamer with only its core
    // plugins), the backend cannot build its pipeline, and creating a player and playing then brings the
    // whole process down inside the backend; nothing could be heard anyway.
    if (!m_player && !audioOutputAvailable())
        return false;
    if (!m_player) {
        m_player = new QMediaPlayer(this);
        m_output = new QAudioOutput(this);
        m_player->setAudioOutput(m_output);
        connect(m_player, &QMediaPlayer::positionChanged, this, &AudioPlaybackService::positionChanged);
        connect(m_player, &QMediaPlayer::errorOccurred, this,
                [this](QMediaPlayer::Error, const QString &message) { emit errorOccurred(message); });
        connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
            if (status == QMediaPlayer::EndOfMedia && m_player->loops() == 1) {
                m_state = State::Stopped;
                emit stateChanged(m_state);
                emit finished();
            }
        });
    }
    return true;
}

std::function<bool()> &AudioPlaybackPlugin::outputProbe()
{
    static std::function<bool()> probe;
    return probe;
}

bool AudioPlaybackPlugin::audioOutputAvailable()
{
    if (outputProbe())
        return outputProbe()();
    return !QMediaDevices::audioOutputs().isEmpty() &&
           !QMediaFormat().supportedFileFormats(QMediaFormat::Decode).isEmpty();
}

void AudioPlaybackPlugin::play(const QUrl &source, bool loop)
{
    if (!ensurePlayer()) {
        // Reported like any other playback failure: the caller shows its text and stays stopped.
        m_state = State::Stopped;
        emit errorOccurred(QStringLiteral("没有可用的音频输出设备"));
        return;
    }
    m_player->stop();
    m_player->setSource(source);
    m_player->setLoops(loop ? QMediaPlayer::Infinite : 1);
    m_player->play();
    m_state = State::Playing;
    emit stateChanged(m_state);
}

void AudioPlaybackPlugin::pause()
{
    if (!m_player || m_state != State::Playing)
        return;
    m_player->pause();
    m_state = State::Paused;
    emit stateChanged(m_state);
}

void AudioPlaybackPlugin::resume()
{
    if (!m_player || m_state != State::Paused)
        return;
    m_player->play();
    m_state = State::Playing;
    emit stateChanged(m_state);
}

void AudioPlaybackPlugin::stop()
{
    if (!m_player || m_state == State::Stopped)
        return;
    m_player->stop();
    m_state = State::Stopped;
    emit stateChanged(m_state);
}

void AudioPlaybackPlugin::seek(qint64 positionMs)
{
    if (m_player)
        m_player->setPosition(std::max<qint64>(0, positionMs));
}

void AudioPlaybackPlugin::setVolume(double volume)
{
    if (!ensurePlayer())
        return;
    m_output->setVolume(static_cast<float>(std::clamp(volume, 0.0, 1.0)));
}

AudioPlaybackService::State AudioPlaybackPlugin::state() const
{
    return m_state;
}
QUrl AudioPlaybackPlugin::source() const
{
    return m_player ? m_player->source() : QUrl();
}
qint64 AudioPlaybackPlugin::positionMs() const
{
    return m_player ? m_player->position() : 0;
}
qint64 AudioPlaybackPlugin::durationMs() const
{
    return m_player ? m_player->duration() : 0;
}
