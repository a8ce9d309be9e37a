/*
 * Turns per-channel decibel measurements into one linear level, keeps a track's recent levels in a
 * time window, and compares each new set of levels with what was last reported, so that only
 * noticeable changes come out. The window drops old entries as new ones are added; the reporter
 * remembers active speakers only.
 */
#include "devservice/media/speakers.h"

#include <algorithm>
#include <cmath>

namespace devservice::media {

double linearRms(const std::vector<double> &channelsDb)
{
    if (channelsDb.empty())
        return 0;
    double power = 0;
    // Decibels become power before averaging; a silent channel may read minus infinity and adds
    // nothing. Channels at 0 dB and minus infinity give sqrt((1 + 0) / 2), about 0.71.
    for (double db : channelsDb)
        power += std::isfinite(db) ? std::pow(10.0, db / 10.0) : 0.0;
    return std::clamp(std::sqrt(power / double(channelsDb.size())), 0.0, 1.0);
}

void LevelWindow::add(std::int64_t atMs, double rms)
{
    m_measurements.emplace_back(atMs, rms);
    while (!m_measurements.empty() && m_measurements.front().first <= atMs - kSpanMs)
        m_measurements.pop_front();
}

double LevelWindow::loudest(std::int64_t nowMs) const
{
    double best = 0;
    for (const auto &[at, rms] : m_measurements)
        if (at > nowMs - kSpanMs && at <= nowMs)
            best = std::max(best, rms);
    return best;
}

std::vector<SpeakerLevel> SpeakerReporter::update(const std::map<std::string, double> &levels)
{
    std::map<std::string, double> now = levels;
    for (const auto &[sid, reported] : m_reported)
        now.emplace(sid, 0.0); // gone or no longer measured: silent
    std::vector<SpeakerLevel> changed;
    for (const auto &[sid, level] : now) {
        SpeakerLevel next{sid, level, level >= kSpeakerActiveLevel};
        auto it = m_reported.find(sid);
        const SpeakerLevel before = it == m_reported.end() ? SpeakerLevel{sid, 0, false} : it->second;
        // The tolerance lets a move of exactly one step, such as 0.10 to 0.15, count despite
        // rounding.
        if (next.active == before.active && std::abs(next.level - before.level) < kSpeakerLevelStep - 1e-9)
            continue;
        changed.push_back(next);
        // An inactive speaker is forgotten, so its silence is reported once and not again.
        if (next.active)
            m_reported[sid] = next;
        else
            m_reported.erase(sid);
    }
    return changed;
}

std::vector<SpeakerLevel> SpeakerReporter::active() const
{
    std::vector<SpeakerLevel> speakers;
    for (const auto &[sid, reported] : m_reported)
        speakers.push_back(reported);
    return speakers;
}

} // namespace devservice::media
