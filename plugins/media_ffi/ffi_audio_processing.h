#pragma once

#include <QtGlobal>

#include <memory>
#include <span>

#include "engine/services/media_audio.h"

class FfiClient;

// The media client's audio processing for this client's microphone, on 10 ms frames: an echo canceller that
// takes what the loudspeaker played out of what the microphone hears, gain control, a high-pass filter and
// noise suppression. Owns its handle in the client.
class FfiAudioProcessing {
public:
    struct Options {
        bool echoCanceller = true;
        bool gainController = true;
        bool highPassFilter = false;
        bool noiseSuppression = true;
    };

    // Null when the client made none.
    static std::unique_ptr<FfiAudioProcessing> make(FfiClient *client, const Options &options);
    ~FfiAudioProcessing();
    FfiAudioProcessing(const FfiAudioProcessing &) = delete;
    FfiAudioProcessing &operator=(const FfiAudioProcessing &) = delete;

    // Processes one 10 ms frame of the microphone in place; false (the frame as it was) when the client
    // refused it.
    bool processCaptured(std::span<qint16> frame, const MediaAudioFormat &format);
    // Hands over one 10 ms frame of what the loudspeaker plays: the echo the canceller looks for. Without an
    // echo canceller nothing needs it (the other parts work on the microphone alone): nothing is sent then.
    bool processPlayed(std::span<const qint16> frame, const MediaAudioFormat &format);
    quint64 handle() const { return m_handle; }

private:
    FfiAudioProcessing(FfiClient *client, quint64 handle, bool echoCanceller)
        : m_client(client), m_handle(handle), m_echoCanceller(echoCanceller)
    {
    }

    FfiClient *m_client;
    quint64 m_handle;
    bool m_echoCanceller;
};
