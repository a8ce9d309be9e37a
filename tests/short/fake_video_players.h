/*
 * Fake playback that decodes nothing and writes what happens to it into a shared log. The factory
 * hands its log to the players it makes; opening one counts its address and, unless the log holds
 * openings back, queues the end of the opening on the event loop, which then reports success or,
 * with failAll set, an error. Tests set the log's flags before a player is opened, look players up
 * by address, push times and frames into them, and read the counters afterwards.
 */
#pragma once

#include <QImage>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "engine/services/video_playback_service.h"

// Video players for tests. Each opens at once or, while `hold` is set, only when the test lets it
// (finishHeld). The factory's log outlives the players: what was made, opened, released, and whether two
// players were ever playing, or alive for one address, at the same time.
namespace fake_video {

struct Log {
    std::vector<QString> events; // "create <url>", "release <url>"
    // Players opened and not yet destroyed, per address; an entry stays at 0 after the last
    // release.
    std::map<QString, int> alive;
    int created = 0;
    int liveCount = 0;
    int peakLive = 0;
    int mostAliveForOneUrl = 0;
    int playingNow = 0;
    int mostPlayingAtOnce = 0;
    int plays = 0;
    bool hold = false;
    bool failAll = false;
    // Players add themselves when built and leave when destroyed, so the pointers stay valid.
    // Players casts them to Player, so nothing else may be put in here.
    std::set<VideoPlaybackService *> live;
};

class Player : public VideoPlaybackService {
public:
    explicit Player(std::shared_ptr<Log> log) : m_log(std::move(log))
    {
        ++m_log->created;
        m_log->live.insert(this);
        m_log->peakLive = std::max(m_log->peakLive, ++m_log->liveCount);
    }
    ~Player() override
    {
        // Stopping first takes a playing player out of playingNow; otherwise the next one to play
        // would count as a second.
        setPlaying(false);
        m_log->live.erase(this);
        --m_log->liveCount;
        // A player that was never opened has no count to give back.
        if (!m_url.isEmpty()) {
            --m_log->alive[m_url];
            m_log->events.push_back(QStringLiteral("release ") + m_url);
        }
    }

    // Expects one call per player, since the destructor takes back a single count, for the last
    // address.
    void open(const QUrl &source) override
    {
        m_url = source.toString();
        m_log->events.push_back(QStringLiteral("create ") + m_url);
        m_log->mostAliveForOneUrl = std::max(m_log->mostAliveForOneUrl, ++m_log->alive[m_url]);
        // The zero timer lets the caller connect its slots after open() returns, and with `this`
        // as context the call is dropped if the player dies first.
        if (!m_log->hold)
            QTimer::singleShot(0, this, [this] { finish(); });
    }
    void finish()
    {
        // finishHeld() also reaches players that have opened already; they must not announce it
        // twice.
        if (m_initialized)
            return;
        if (m_log->failAll) {
            emit errorOccurred(QStringLiteral("cannot open ") + m_url);
            return;
        }
        m_initialized = true;
        emit initialized();
    }
    void play() override
    {
        ++m_log->plays;
        setPlaying(true);
    }
    void pause() override { setPlaying(false); }
    void seek(qint64) override {}
    void setLooping(bool looping) override { m_looping = looping; }
    bool isInitialized() const override { return m_initialized; }
    bool isPlaying() const override { return m_playing; }
    bool isLooping() const override { return m_looping; }
    qint64 positionMs() const override { return m_positionMs; }
    qint64 durationMs() const override { return m_durationMs; }
    void setTimes(qint64 positionMs, qint64 durationMs)
    {
        m_positionMs = positionMs;
        m_durationMs = durationMs;
        emit changed();
    }
    QImage currentFrame() const override { return m_frame; }

    void showFrame(QColor colour)
    {
        m_frame = QImage(32, 48, QImage::Format_RGB32);
        m_frame.fill(colour);
        emit frameChanged();
    }
    const QString &url() const { return m_url; }

private:
    // Counts changes alone: play() called twice adds 2 to plays but 1 to playingNow.
    void setPlaying(bool playing)
    {
        if (playing == m_playing)
            return;
        m_playing = playing;
        m_log->playingNow += playing ? 1 : -1;
        m_log->mostPlayingAtOnce = std::max(m_log->mostPlayingAtOnce, m_log->playingNow);
    }

    std::shared_ptr<Log> m_log;
    QString m_url;
    bool m_initialized = false;
    bool m_playing = false;
    bool m_looping = false;
    qint64 m_positionMs = 0;
    qint64 m_durationMs = 2000;
    QImage m_frame;
};

class Players : public VideoPlayerFactory {
public:
    std::unique_ptr<VideoPlaybackService> createPlayer() override { return std::make_unique<Player>(log); }
    // Stops holding and opens every player waiting.
    void finishHeld()
    {
        // Cleared before the loop, so a player opened by a slot during it finishes through its own
        // timer.
        log->hold = false;
        // Slots run by finish() may create or destroy players and so change the set. The loop
        // walks a copy and skips those no longer in the live set.
        const auto waiting = log->live;
        for (VideoPlaybackService *player : waiting) {
            if (log->live.count(player))
                static_cast<Player *>(player)->finish();
        }
    }
    // The live player opened for `url`, null when there is none.
    Player *playerFor(const QString &url) const
    {
        for (VideoPlaybackService *player : log->live) {
            if (static_cast<Player *>(player)->url() == url)
                return static_cast<Player *>(player);
        }
        return nullptr;
    }

    std::shared_ptr<Log> log = std::make_shared<Log>();
};

} // namespace fake_video
