#include "engine/services/media_audio.h"

#include <algorithm>
#include <cmath>
#include <limits>

AudioInput::~AudioInput() = default;

AudioOutput::~AudioOutput() = default;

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
