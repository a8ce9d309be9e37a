#include "engine/services/media_audio.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

AudioInput::~AudioInput() = default;

AudioOutput::~AudioOutput() = default;

PcmFramer::PcmFramer(const MediaAudioFormat &format, AudioInput::FrameHandler onFrame)
    : m_format(format), m_onFrame(std::move(onFrame))
{
}

void PcmFramer::push(const char *bytes, qsizetype length)
{
    m_pending.insert(m_pending.end(), bytes, bytes + length);
    const std::size_t frameBytes = std::size_t(m_format.samplesPer10Ms()) * sizeof(qint16);
    if (frameBytes == 0)
        return;
    std::size_t offset = 0;
    std::vector<qint16> frame(frameBytes / sizeof(qint16));
    while (m_pending.size() - offset >= frameBytes) {
        std::memcpy(frame.data(), m_pending.data() + offset, frameBytes);
        offset += frameBytes;
        if (m_onFrame)
            m_onFrame(std::span<const qint16>(frame.data(), frame.size()));
    }
    m_pending.erase(m_pending.begin(), m_pending.begin() + std::ptrdiff_t(offset));
}

// A ring of samples: pushes and pulls of whole frames without moving what stays.
struct RemoteAudioMixer::Voice {
    static constexpr int kSilence = 64; // -54 dB of full scale
    std::vector<qint16> ring;
    std::size_t head = 0, size = 0;
    std::vector<qint16> recent; // the last kLevelWindowMs of what arrived, as a ring
    std::size_t recentHead = 0, recentSize = 0;
    bool playing = false;
    bool playback = true;
    int overMs = 0; // how long it has held more than kMaxMs after each pull, in ms of playing

    void drop(std::size_t count)
    {
        count = std::min(count, size);
        head = (head + count) % ring.size();
        size -= count;
    }
    // Whether the next `count` samples are all within kSilence of zero.
    bool silentHead(std::size_t count) const
    {
        for (std::size_t i = 0; i < count && i < size; ++i) {
            if (std::abs(int(ring[(head + i) % ring.size()])) > kSilence)
                return false;
        }
        return true;
    }
    void append(std::span<const qint16> samples)
    {
        for (const qint16 sample : samples) {
            ring[(head + size) % ring.size()] = sample;
            ++size;
        }
    }
    void remember(std::span<const qint16> samples)
    {
        for (const qint16 sample : samples) {
            recent[(recentHead + recentSize) % recent.size()] = sample;
            if (recentSize < recent.size())
                ++recentSize;
            else
                recentHead = (recentHead + 1) % recent.size();
        }
    }
};

RemoteAudioMixer::RemoteAudioMixer(const MediaAudioFormat &format) : m_format(format) {}

RemoteAudioMixer::~RemoteAudioMixer() = default;

RemoteAudioMixer::Voice &RemoteAudioMixer::voice(const QString &identity)
{
    for (auto &entry : m_voices) {
        if (entry.first == identity)
            return *entry.second;
    }
    auto made = std::make_unique<Voice>();
    const std::size_t perMs = std::size_t(m_format.sampleRate) * std::size_t(m_format.channels) / 1000;
    made->recent.assign(std::max<std::size_t>(1, perMs * kLevelWindowMs), 0);
    // Room for the most a queue keeps and the largest piece that may arrive at once (a second).
    made->ring.assign(std::max<std::size_t>(1, perMs * (kMaxMs + 1000)), 0);
    m_voices.emplace_back(identity, std::move(made));
    return *m_voices.back().second;
}

void RemoteAudioMixer::push(const QString &identity, std::span<const qint16> samples)
{
    Voice &target = voice(identity);
    // A piece larger than the ring keeps only its newest part.
    if (samples.size() > target.ring.size())
        samples = samples.subspan(samples.size() - target.ring.size());
    target.remember(samples);
    if (target.size + samples.size() > target.ring.size())
        target.drop(target.size + samples.size() - target.ring.size());
    target.append(samples);
}

void RemoteAudioMixer::setPlayback(const QString &identity, bool on)
{
    voice(identity).playback = on;
}

void RemoteAudioMixer::remove(const QString &identity)
{
    std::erase_if(m_voices, [&](const auto &entry) { return entry.first == identity; });
}

std::vector<qint16> RemoteAudioMixer::pull()
{
    std::vector<qint16> mix(std::size_t(m_format.samplesPer10Ms()), 0);
    pullInto(mix);
    return mix;
}

void RemoteAudioMixer::pullInto(std::span<qint16> mix)
{
    std::fill(mix.begin(), mix.end(), qint16(0));
    const std::size_t perMs = std::size_t(m_format.sampleRate) * std::size_t(m_format.channels) / 1000;
    for (auto &entry : m_voices) {
        Voice &source = *entry.second;
        if (!source.playing && source.size >= perMs * kStartMs)
            source.playing = true;
        if (!source.playing)
            continue;
        const std::size_t count = std::min(mix.size(), source.size);
        if (count < mix.size()) {
            // Ran dry: what there is plays, then the queue fills up again before it is heard.
            ++m_counts.framesShort;
            source.playing = false;
        }
        if (source.playback) {
            for (std::size_t i = 0; i < count; ++i) {
                const int sum = int(mix[i]) + int(source.ring[(source.head + i) % source.ring.size()]);
                mix[i] = qint16(std::clamp(sum, int(std::numeric_limits<qint16>::min()),
                                           int(std::numeric_limits<qint16>::max())));
            }
        }
        source.drop(count);
        // More than the most, for kMaxMs of playing on end: the oldest go, down to the start amount. A burst
        // that the loudspeaker takes in as fast (both caught up after the same stall of a busy machine) stays
        // whole; the buffer that dropped it at once cut 100-300 ms in 30 s of a call then.
        source.overMs = source.size > perMs * kMaxMs
                            ? source.overMs + int(mix.size() / std::max<std::size_t>(1, perMs))
                            : 0;
        if (source.overMs >= kMaxMs) {
            const std::size_t excess = source.size - perMs * kStartMs;
            m_counts.samplesDropped += qint64(excess);
            source.drop(excess);
            source.overMs = 0;
        }
        // A pause is where the queue sheds what it holds beyond the start amount, 10 ms of near silence at a
        // time: nothing heard goes, and the delay that stalls added does not stay (a muted talker's silence
        // ends it).
        while (source.size > perMs * kStartMs) {
            const std::size_t piece = std::min(mix.size(), source.size - perMs * kStartMs);
            if (!source.silentHead(piece))
                break;
            m_counts.silenceShed += qint64(piece);
            source.drop(piece);
        }
    }
}

double RemoteAudioMixer::levelOf(const QString &identity) const
{
    for (const auto &entry : m_voices) {
        if (entry.first == identity) {
            const Voice &v = *entry.second;
            std::vector<qint16> recent(v.recentSize);
            for (std::size_t i = 0; i < v.recentSize; ++i)
                recent[i] = v.recent[(v.recentHead + i) % v.recent.size()];
            return media_audio::level(recent);
        }
    }
    return 0;
}

qsizetype RemoteAudioMixer::queuedOf(const QString &identity) const
{
    for (const auto &entry : m_voices) {
        if (entry.first == identity)
            return qsizetype(entry.second->size);
    }
    return 0;
}

namespace media_audio {

void mixInto(std::span<qint16> mix, std::span<const qint16> frame)
{
    const auto count = std::min(mix.size(), frame.size());
    for (std::size_t i = 0; i < count; ++i) {
        const int sum = int(mix[i]) + int(frame[i]);
        mix[i] = qint16(std::clamp(sum, int(std::numeric_limits<qint16>::min()),
                                   int(std::numeric_limits<qint16>::max())));
    }
}

double level(std::span<const qint16> samples)
{
    if (samples.empty())
        return 0;
    double sum = 0;
    for (const qint16 sample : samples)
        sum += double(sample) * double(sample);
    return std::min(1.0, std::sqrt(sum / double(samples.size())) / 32768.0);
}

} // namespace media_audio
