#pragma once

#include <QString>
#include <QtGlobal>

#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "engine/engine_export.h"

// The sound a media room sends and plays, as 16-bit signed PCM, channels interleaved, in frames of 10 ms
// (the unit the media stack's audio processing works in).
struct MediaAudioFormat {
    int sampleRate = 48000;
    int channels = 1;

    int samplesPer10Ms() const { return sampleRate / 100 * channels; }
    bool operator==(const MediaAudioFormat &) const = default;
};

// The microphone of a media room. The product reads the system's default input; tests and the client driver
// feed a tone.
class ENGINE_EXPORT AudioInput {
public:
    using FrameHandler = std::function<void(std::span<const qint16> frame)>;

    virtual ~AudioInput();
    // Starts delivering 10 ms frames in `format` to `onFrame`, on the thread that called start. False when
    // there is no device or it cannot be opened.
    virtual bool start(const MediaAudioFormat &format, FrameHandler onFrame) = 0;
    virtual void stop() = 0;
};

// Where a media room plays the others' mixed sound. The device's own clock sets the pace: it asks for each
// 10 ms frame when it is about to play it (so what is played never drifts from what the device takes). The
// product plays on the system's default output (and only where the system has one); tests and the client
// driver record it.
class ENGINE_EXPORT AudioOutput {
public:
    // Fills one 10 ms frame (already zeroed) with what is to be played next.
    using FrameSource = std::function<void(std::span<qint16> frame)>;

    virtual ~AudioOutput();
    // Starts asking `next` for frames in `format`, on the thread that called start. False when there is no
    // device or it cannot be opened.
    virtual bool start(const MediaAudioFormat &format, FrameSource next) = 0;
    virtual void stop() = 0;
};

// Cuts a byte stream of 16-bit PCM (as a sound card delivers it, in pieces of any size) into whole 10 ms
// frames; what is left over waits for the next piece.
class ENGINE_EXPORT PcmFramer {
public:
    PcmFramer(const MediaAudioFormat &format, AudioInput::FrameHandler onFrame);
    void push(const char *bytes, qsizetype length);
    qsizetype pendingBytes() const { return m_pending.size(); }

private:
    MediaAudioFormat m_format;
    AudioInput::FrameHandler m_onFrame;
    std::vector<char> m_pending;
};

// The others' sound for the loudspeaker: a jitter buffer per participant, drained by the loudspeaker's
// clock. Each participant's decoded samples queue under their identity; every pull takes one 10 ms frame from
// each queue and adds them up. A queue starts playing once it holds kStartMs (and again after it ran dry,
// when the participant went quiet or the sound came late), and holds more than kMaxMs for at most kMaxMs of
// playing: then the oldest is dropped down to kStartMs, so a burst that the loudspeaker does not take in as
// fast costs one cut instead of a delay that stays, and a burst it does (both late after one stall) is
// played whole. What arrives at once beyond a second keeps only its newest part. In a pause (near silence) a
// queue sheds what it holds beyond kStartMs, so the delay that stalls added does not stay. A
// participant whose playback is off is still read (so their queue does not grow) but not heard. levelOf() is
// the loudness of what a participant sent in their last 300 ms.
class ENGINE_EXPORT RemoteAudioMixer {
public:
    static constexpr int kLevelWindowMs = 300;
    static constexpr int kStartMs = 30;
    static constexpr int kMaxMs = 120;

    // What the buffers did, for the statistics of a call: frames played short (a queue ran dry while
    // playing) and samples dropped as too old.
    struct Counts {
        qint64 framesShort = 0;
        qint64 samplesDropped = 0;
        qint64 silenceShed = 0; // samples of near silence left out to bring the queue back to kStartMs
    };

    explicit RemoteAudioMixer(const MediaAudioFormat &format);
    ~RemoteAudioMixer();

    void push(const QString &identity, std::span<const qint16> samples);
    void setPlayback(const QString &identity, bool on);
    void remove(const QString &identity);
    // One 10 ms frame of the mix.
    std::vector<qint16> pull();
    // The same into `frame` (its size is the frame's), which is overwritten.
    void pullInto(std::span<qint16> frame);
    double levelOf(const QString &identity) const;
    // How much of `identity`'s sound waits to be played, in samples.
    qsizetype queuedOf(const QString &identity) const;
    const Counts &counts() const { return m_counts; }

private:
    struct Voice;
    Voice &voice(const QString &identity);

    MediaAudioFormat m_format;
    std::vector<std::pair<QString, std::unique_ptr<Voice>>> m_voices;
    Counts m_counts;
};

namespace media_audio {

// Adds `frame` into `mix` sample by sample, clipping at the 16-bit range (a shorter frame adds into the
// start).
ENGINE_EXPORT void mixInto(std::span<qint16> mix, std::span<const qint16> frame);
// The loudness of `samples` from 0 (silence) to 1 (full scale), as the root mean square.
ENGINE_EXPORT double level(std::span<const qint16> samples);

} // namespace media_audio
