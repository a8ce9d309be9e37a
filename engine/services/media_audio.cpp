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
