#pragma once

#include <QList>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <numbers>
#include <span>

#include <QColor>
#include <QImage>

#include <memory>
#include <vector>

#include "engine/services/media_audio.h"
#include "engine/services/media_video_frames.h"

// A microphone that plays a sine tone: the test (or the client driver) decides when each 10 ms frame is
// "captured" with pump(), so nothing waits on the clock.
class ToneAudioInput : public AudioInput {
public:
    explicit ToneAudioInput(double frequencyHz = 440, double amplitude = 0.5)
        : m_frequency(frequencyHz), m_amplitude(amplitude)
    {
    }

    bool start(const MediaAudioFormat &format, FrameHandler onFrame) override
    {
        if (m_unplugged)
            return false;
        m_format = format;
        m_onFrame = std::move(onFrame);
        m_running = true;
        // A whole number of hertz repeats after sampleRate / gcd(rate, hertz) samples: that period is worked
        // out once (a driver pumps its tone for as long as a call lasts); any other tone sample by sample.
        m_period.clear();
        const auto hz = qint64(m_frequency);
        if (double(hz) == m_frequency && hz > 0 && format.sampleRate > 0) {
            m_period.resize(std::size_t(format.sampleRate / std::gcd(qint64(format.sampleRate), hz)));
            for (std::size_t n = 0; n < m_period.size(); ++n)
                m_period[n] = at(qint64(n));
        }
        return true;
    }
    void stop() override
    {
        m_running = false;
        m_onFrame = nullptr;
    }

    // No device: start fails.
    void unplug() { m_unplugged = true; }
    bool isRunning() const { return m_running; }
    // Delivers `frames` frames of 10 ms, continuing the wave where the last one stopped.
    void pump(int frames = 1)
    {
        const int samples = m_format.samplesPer10Ms();
        m_frame.resize(samples);
        for (int f = 0; f < frames && m_running; ++f) {
            for (int i = 0; i < samples; i += m_format.channels) {
                const qint16 value = next();
                for (int c = 0; c < m_format.channels; ++c)
                    m_frame[i + c] = value;
            }
            m_onFrame(std::span<const qint16>(m_frame.constData(), m_frame.size()));
        }
    }

private:
    qint16 at(qint64 position) const
    {
        const double t = double(position) / m_format.sampleRate;
        return qint16(std::lround(m_amplitude * 32767 * std::sin(2 * std::numbers::pi * m_frequency * t)));
    }
    qint16 next()
    {
        const qint64 position = m_position++;
        return m_period.empty() ? at(position) : m_period[std::size_t(position) % m_period.size()];
    }

    double m_frequency;
    double m_amplitude;
    MediaAudioFormat m_format;
    FrameHandler m_onFrame;
    QList<qint16> m_frame;
    std::vector<qint16> m_period;
    qint64 m_position = 0;
    bool m_running = false;
    bool m_unplugged = false;
};

// White noise from a fixed sequence, 10 ms at a time: broadband like speech, which an echo canceller needs to
// learn the way from the loudspeaker to the microphone, and the same on every run.
class NoiseFrames {
public:
    explicit NoiseFrames(const MediaAudioFormat &format, double amplitude)
        : m_format(format), m_amplitude(amplitude)
    {
    }
    std::vector<qint16> next()
    {
        std::vector<qint16> samples(std::size_t(m_format.samplesPer10Ms()));
        for (qint16 &sample : samples) {
            m_state = m_state * 1664525u + 1013904223u;
            const double unit = double(m_state >> 8) / double(1u << 24) * 2 - 1;
            sample = qint16(std::lround(unit * m_amplitude * 32767));
        }
        return samples;
    }

private:
    MediaAudioFormat m_format;
    double m_amplitude;
    quint32 m_state = 20261216;
};

// A loudspeaker that keeps everything played, for the test to listen to. Its clock is the test's: each
// pump() plays that many 10 ms frames, asking the room for each.
class RecordingAudioOutput : public AudioOutput {
public:
    bool start(const MediaAudioFormat &format, FrameSource next) override
    {
        m_format = format;
        m_next = std::move(next);
        m_running = true;
        return true;
    }
    void stop() override
    {
        m_running = false;
        m_next = nullptr;
    }
    void pump(int frames = 1)
    {
        const qsizetype samples = m_format.samplesPer10Ms();
        for (int f = 0; f < frames && m_running && m_next; ++f) {
            // Played straight into the recording: the room fills what it is handed, silence where it has
            // nothing.
            const qsizetype at = m_samples.size();
            m_samples.resize(at + samples);
            m_next(std::span<qint16>(m_samples.data() + at, std::size_t(samples)));
        }
    }

    bool isRunning() const { return m_running; }
    const MediaAudioFormat &format() const { return m_format; }
    const QList<qint16> &samples() const { return m_samples; }
    // The loudness of the last `ms` milliseconds played.
    double levelOfLast(int ms) const
    {
        const qsizetype count = std::min<qsizetype>(m_samples.size(), qsizetype(m_format.sampleRate) * ms /
                                                                          1000 * m_format.channels);
        return media_audio::level(
            std::span<const qint16>(m_samples.constData() + m_samples.size() - count, count));
    }

private:
    MediaAudioFormat m_format;
    FrameSource m_next;
    QList<qint16> m_samples;
    bool m_running = false;
};

// A camera that shows a colour pattern: one picture per pump(), so nothing waits on the clock.
class PatternCameraInput : public CameraInput {
public:
    bool start(std::shared_ptr<MediaVideoFrames> into) override
    {
        if (m_unplugged)
            return false;
        m_into = std::move(into);
        return true;
    }
    void stop() override { m_into.reset(); }

    void unplug() { m_unplugged = true; }
    bool isRunning() const { return m_into != nullptr; }
    // Hands `pictures` pictures of 64x36 over, each a different shade.
    void pump(int pictures = 1)
    {
        for (int i = 0; i < pictures && m_into; ++i) {
            QImage picture(64, 36, QImage::Format_RGB32);
            picture.fill(QColor::fromHsv((m_count++ * 37) % 360, 200, 200));
            m_into->setFrame(picture);
        }
    }

private:
    std::shared_ptr<MediaVideoFrames> m_into;
    int m_count = 0;
    bool m_unplugged = false;
};
