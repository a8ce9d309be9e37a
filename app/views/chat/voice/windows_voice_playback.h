#pragma once

#include <QString>

#include <chrono>
#include <functional>

#include <qcoro/qcorotask.h>

// The one voice-message player of the app: one message plays at a time. A row plays through it as
// the owner of its playback; playing the owner's own address again pauses or resumes, another address
// replaces what plays. The voice feature installs the real player with setInstance; without one,
// play reports that voice messages cannot be played here.
class WindowsVoicePlayback {
public:
    using ErrorCallback = std::function<void(const QString &text)>;
    // The position in the message; zero when playback stopped or ended (the row shows its full length).
    using ProgressCallback = std::function<void(std::chrono::milliseconds position)>;

    virtual ~WindowsVoicePlayback() = default;

    static WindowsVoicePlayback &instance();
    // Not owned; null puts the built-in player back.
    static void setInstance(WindowsVoicePlayback *player);

    virtual QCoro::Task<void> play(const void *owner, QString url, ErrorCallback onError,
                                   ProgressCallback onProgress);
    // Stops the owner's playback, if it is the one playing.
    virtual void stop(const void *owner);
};
