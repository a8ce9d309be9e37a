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

struct RemoteAudioMixer::Voice {
    std::deque<qint16> queued;
    std::deque<qint16> recent; // the last kLevelWindowMs of what arrived
    bool playback = true;
};

RemoteAudioMixer::RemoteAudioMixer(const MediaAudioFormat &format) : m_format(format) {}

RemoteAudioMixer::~RemoteAudioMixer() = default;

RemoteAudioMixer::Voice &RemoteAudioMixer::voice(const QString &identity)
{
    for (auto &entry : m_voices) {
        if (entry.first == identity)
            return *entry.second;
    }
    m_voices.emplace_back(identity, std::make_unique<Voice>());
    return *m_voices.back().second;
}

void RemoteAudioMixer::push(const QString &identity, std::span<const qint16> samples)
{
    Voice &target = voice(identity);
    target.queued.insert(target.queued.end(), samples.begin(), samples.end());
    target.recent.insert(target.recent.end(), samples.begin(), samples.end());
    const std::size_t window =
        std::size_t(m_format.sampleRate) * std::size_t(m_format.channels) * kLevelWindowMs / 1000;
    while (target.recent.size() > window)
        target.recent.pop_front();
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
    std::vector<qint16> frame;
    for (auto &entry : m_voices) {
        Voice &source = *entry.second;
        const std::size_t count = std::min(mix.size(), source.queued.size());
        frame.assign(source.queued.begin(), source.queued.begin() + std::ptrdiff_t(count));
        source.queued.erase(source.queued.begin(), source.queued.begin() + std::ptrdiff_t(count));
        if (source.playback)
            media_audio::mixInto(mix, frame);
    }
    return mix;
}

double RemoteAudioMixer::levelOf(const QString &identity) const
{
    for (const auto &entry : m_voices) {
        if (entry.first == identity) {
            const std::vector<qint16> recent(entry.second->recent.begin(), entry.second->recent.end());
            return media_audio::level(recent);
        }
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
