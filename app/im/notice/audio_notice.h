#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/utils/shared_outcome.h"

class AudioPlaybackService;

// The short prompt sound of a new message. One sound at a time: a prompt asked for while one is playing
// (or while the idle player is being released) is dropped, never queued. The player is made on the first
// prompt, kept for the next ones and released once no prompt was played for a while.
//
// The prompt plays on a player of its own (the platform's AudioPlayerFactory), never on the shared player,
// so it cannot cut off a voice message.
class AudioNotice : public QObject {
    Q_OBJECT
public:
    using PlayerFactory = std::function<std::unique_ptr<AudioPlaybackService>()>;

    // The app asset of the prompt, and where it is found in the app's resources.
    static inline const char _windowsSound[] = "audio/audio_msg_windows.wav";
    static QString soundUrl();

    static constexpr std::chrono::milliseconds kPlayTimeout{5000};
    static constexpr std::chrono::milliseconds kReleaseDelay{30000};

    // The process-wide instance, made on first use with the platform's player factory.
    static AudioNotice &instance();
    // A factory that asks the registered AudioPlayerFactory each time a player is needed (none when no
    // platform service is registered: the prompt then fails with its debug line only).
    static PlayerFactory platformPlayerFactory();

    // Timers run on ui_clock, so tests move time instead of waiting.
    explicit AudioNotice(PlayerFactory factory, std::chrono::milliseconds playTimeout = kPlayTimeout,
                         std::chrono::milliseconds releaseDelay = kReleaseDelay, QObject *parent = nullptr);
    ~AudioNotice() override;

    // Plays the prompt once and completes when it has played, failed or timed out. Never throws.
    QCoro::Task<void> playPromptAudio();

    bool isBusy() const { return _busy; }
    bool hasPlayer() const { return _player != nullptr; }
    bool releasePending() const { return _releaseTimer != 0; }

private:
    void armRelease();
    void cancelRelease();
    void _releaseWhenIdle();
    void _disposePlayer();

    PlayerFactory m_factory;
    std::chrono::milliseconds m_playTimeout;
    std::chrono::milliseconds m_releaseDelay;
    std::unique_ptr<AudioPlaybackService> _player;
    // The end of the prompt now playing; settled on the way out too, so no prompt is left waiting.
    std::optional<SharedOutcome<void>> m_playing;
    // The armed idle release (its arming number; 0 when none). A timer that fires after being cancelled
    // or re-armed finds a different number and does nothing.
    quint64 _releaseTimer = 0;
    quint64 m_lastArmed = 0;
    bool _busy = false;
    // Set while the instance is being destroyed: a prompt that ends then touches nothing of it.
    bool m_closing = false;
};
