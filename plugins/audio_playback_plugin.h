#pragma once

#include "engine/services/audio_playback_service.h"

#include <functional>

class PluginRegistrar;
class QAudioOutput;
class QMediaPlayer;

// Sound playback on Qt Multimedia; one player, one sound at a time.
class AudioPlaybackPlugin : public AudioPlaybackService {
    Q_OBJECT
public:
    // Registers the shared player and a factory of further players (AudioPlayerFactory) that short prompts
    // use, so they never cut off what the shared player is playing.
    static void registerWith(PluginRegistrar &registrar);

    explicit AudioPlaybackPlugin(QObject *parent = nullptr);
    ~AudioPlaybackPlugin() override;

    void play(const QUrl &source, bool loop = false) override;
    void pause() override;
    void resume() override;
    void stop() override;
    void seek(qint64 positionMs) override;
    void setVolume(double volume) override;

    State state() const override;
    QUrl source() const override;
    qint64 positionMs() const override;
    qint64 durationMs() const override;

    // Whether the machine can play sound at all: an audio output, and a media backend that decodes some
    // format. Empty asks the media backend; tests install their answer.
    static std::function<bool()> &outputProbe();

private:
    // False (and no player) when the machine cannot play sound.
    bool ensurePlayer();
    static bool audioOutputAvailable();

    QMediaPlayer *m_player = nullptr;
    QAudioOutput *m_output = nullptr;
    State m_state = State::Stopped;
};
