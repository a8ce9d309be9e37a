#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/utils/bounded_download.h"

class AudioPlaybackService;

// The one voice-message player of the app: one message plays at a time. A row plays through it as the
// owner of its playback; playing the owner's own address again pauses or resumes, another address replaces
// what plays (the old one's progress returns to zero and its temporary file goes before the new download).
//
// A message's sound is fetched whole into memory with a plain GET (no API headers), at most kMaxBytes,
// kTotalTimeout in all and kStageTimeout for connecting, the response head and every gap between chunks; its
// container is recognised from the first bytes, the bytes are written to "voice.<ext>" in a private temporary
// folder
// ("marvo-voice-play-XXXXXX") and played there on a player of its own. The folder lives only while its
// playback is current. Tests install a player of their own with setInstance.
class WindowsVoicePlayback {
public:
    using ErrorCallback = std::function<void(const QString &text)>;
    // The position in the message; zero when playback stopped or ended (the row shows its full length).
    using ProgressCallback = std::function<void(std::chrono::milliseconds position)>;
    // A new stopped player for one playback; null when the machine has none.
    using PlayerFactory = std::function<std::unique_ptr<AudioPlaybackService>()>;

    static constexpr std::chrono::milliseconds kStageTimeout{20000};
    // The voice limits of the app's one download rule (bounded_download).
    static constexpr qint64 kMaxBytes = bounded_download::kVoice.maxBytes;
    static constexpr std::chrono::milliseconds kTotalTimeout = bounded_download::kVoice.totalTime;

    // Players from the platform's AudioPlayerFactory.
    WindowsVoicePlayback();
    explicit WindowsVoicePlayback(PlayerFactory players,
                                  std::chrono::milliseconds stageTimeout = kStageTimeout);
    virtual ~WindowsVoicePlayback();
    WindowsVoicePlayback(const WindowsVoicePlayback &) = delete;
    WindowsVoicePlayback &operator=(const WindowsVoicePlayback &) = delete;

    static WindowsVoicePlayback &instance();
    // Not owned; null puts the app's own player back.
    static void setInstance(WindowsVoicePlayback *player);

    // Never throws; failures reach `onError` (after `onProgress` got zero).
    virtual QCoro::Task<void> play(const void *owner, QString url, ErrorCallback onError,
                                   ProgressCallback onProgress);
    // Stops the owner's playback, if it is the one playing.
    virtual void stop(const void *owner);

    // The address to download for a message's voiceUrl; none when it is no usable voice address. A bare
    // "chat_voice/..." key is read against the object-storage bucket's public host.
    static std::optional<QUrl> attachmentUri(const QString &text);
    // "wav", "m4a" or "aac" when the bytes are a whole file of that container; none otherwise.
    static std::optional<QString> audioExtension(const QByteArray &bytes);

    // The owner of the current playback (null when none), and its temporary folder (empty until chosen).
    const void *currentOwner() const;
    QString currentFolder() const;

    struct Core;

private:
    std::shared_ptr<Core> m_core;
};
