#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Speaker levels of the media room: the engine measures each published audio track every 100 ms; a
// participant's level is the loudest of those measurements in the last 300 ms, and reports go out only when
// a speaker turns active or inactive or its level moves noticeably. Qt-free and clock-free: callers pass
// the time, so tests drive it.
namespace devservice::media {

constexpr double kSpeakerActiveLevel = 0.01; // linear RMS, -40 dBFS
constexpr double kSpeakerLevelStep = 0.05;

// Linear RMS (0–1) of one measurement whose channels' RMS are given in dBFS.
double linearRms(const std::vector<double> &channelsDb);

class LevelWindow {
public:
    static constexpr std::int64_t kSpanMs = 300;
    void add(std::int64_t atMs, double rms);
    // The loudest measurement taken in (nowMs - kSpanMs, nowMs]; 0 when there is none.
    double loudest(std::int64_t nowMs) const;

private:
    std::deque<std::pair<std::int64_t, double>> m_measurements;
};

struct SpeakerLevel {
    std::string sid;
    double level = 0;
    bool active = false;
    bool operator==(const SpeakerLevel &) const = default;
};

// The changes since the last report of one room.
class SpeakerReporter {
public:
    // levels: each participant's level now (an absent participant counts as silent). Answers the speakers
    // whose state changed, by sid; empty when nothing is to be reported.
    std::vector<SpeakerLevel> update(const std::map<std::string, double> &levels);
    // The active speakers as last reported, by sid: what a newcomer is told.
    std::vector<SpeakerLevel> active() const;

private:
    std::map<std::string, SpeakerLevel> m_reported;
};

} // namespace devservice::media
