#pragma once

#include <QImage>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <memory>

#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "app/utils/app_state.h"
#include "bench/support/time_per_run_reporter.h"
#include "engine/plugin_registrar.h"
#include "engine/services/video_playback_service.h"

// Players for benchmarks that open on the next turn of the event loop and decode nothing; how many are alive
// now and at most is kept.
namespace bench_support {

struct LiveCounts {
    int live = 0;
    int peak = 0;
};

inline LiveCounts &liveCounts()
{
    static LiveCounts counts;
    return counts;
}

class NextTurnPlayer : public VideoPlaybackService {
public:
    NextTurnPlayer() { liveCounts().peak = std::max(liveCounts().peak, ++liveCounts().live); }
    ~NextTurnPlayer() override { --liveCounts().live; }
    void open(const QUrl &) override
    {
        QTimer::singleShot(0, this, [this] {
            m_initialized = true;
            emit initialized();
        });
    }
    void play() override { m_playing = true; }
    void pause() override { m_playing = false; }
    void seek(qint64) override {}
    void setLooping(bool) override {}
    bool isInitialized() const override { return m_initialized; }
    bool isPlaying() const override { return m_playing; }
    bool isLooping() const override { return true; }
    qint64 positionMs() const override { return 0; }
    qint64 durationMs() const override { return 0; }
    QImage currentFrame() const override { return {}; }

private:
    bool m_initialized = false;
    bool m_playing = false;
};

class NextTurnPlayers : public VideoPlayerFactory {
public:
    std::unique_ptr<VideoPlaybackService> createPlayer() override
    {
        return std::make_unique<NextTurnPlayer>();
    }
};

// Runs the program's benchmarks with next-turn players as the app's video service and answers the
// milliseconds of one iteration of each, by name.
inline std::map<std::string, double> runWithNextTurnPlayers(int &argc, char **argv)
{
    PluginRegistrar fakes;
    fakes.registerService<VideoPlayerFactory>(std::make_shared<NextTurnPlayers>());
    app_state::setHost(nullptr, &fakes);
    std::map<std::string, double> msPerRun;
    benchmark::Initialize(&argc, argv);
    TimePerRunReporter reporter(msPerRun, 1e3);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    app_state::setHost(nullptr, nullptr);
    return msPerRun;
}

} // namespace bench_support
