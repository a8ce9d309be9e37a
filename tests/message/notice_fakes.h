#pragma once

#include <QCoreApplication>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <stdexcept>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/utils/app_state.h"
#include "app/utils/shared_outcome.h"
#include "engine/plugin_registrar.h"
#include "engine/services/audio_playback_service.h"
#include "engine/services/notification_service.h"

// Platform fakes of the new-message notice: players that play until the test says they finished, and a
// notification service that records what it was asked to show.
namespace notice_test {

class FakePlayer : public AudioPlaybackService {
public:
    using AudioPlaybackService::AudioPlaybackService;

    void play(const QUrl &source, bool loop = false) override
    {
        if (throwOnPlay)
            throw std::runtime_error("device gone");
        played << source;
        m_source = source;
        m_loop = loop;
        m_state = State::Playing;
    }
    void pause() override { m_state = State::Paused; }
    void resume() override { m_state = State::Playing; }
    void stop() override
    {
        ++stops;
        m_state = State::Stopped;
        if (throwOnStop)
            throw std::runtime_error("stop refused");
    }
    void seek(qint64) override {}
    void setVolume(double) override {}
    State state() const override { return m_state; }
    QUrl source() const override { return m_source; }
    qint64 positionMs() const override { return 0; }
    qint64 durationMs() const override { return 0; }

    // The end of the sound, as the backend reports it.
    void finish()
    {
        m_state = State::Stopped;
        emit finished();
    }
    void fail(const QString &message) { emit errorOccurred(message); }

    QList<QUrl> played;
    int stops = 0;
    bool throwOnPlay = false;
    bool throwOnStop = false;

private:
    QUrl m_source;
    bool m_loop = false;
    State m_state = State::Stopped;
};

// Hands out FakePlayers and keeps watching them (a destroyed player reads as null).
class FakePlayerFactory : public AudioPlayerFactory {
public:
    std::unique_ptr<AudioPlaybackService> createPlayer() override
    {
        auto player = std::make_unique<FakePlayer>();
        player->throwOnPlay = nextThrowsOnPlay;
        player->throwOnStop = nextThrowsOnStop;
        made.push_back(player.get());
        return player;
    }
    int madeCount() const { return int(made.size()); }
    FakePlayer *last() const { return made.empty() ? nullptr : made.back().data(); }
    int alive() const
    {
        int count = 0;
        for (const auto &player : made)
            count += player ? 1 : 0;
        return count;
    }

    std::vector<QPointer<FakePlayer>> made;
    bool nextThrowsOnPlay = false;
    bool nextThrowsOnStop = false;
};

// Records starts and notifications. A start (or a show) may be held open until the test releases it, and
// the answers of the next starts and shows are set by the test.
class FakeNotifications : public NotificationService {
public:
    struct Shown {
        qint64 id;
        QString title;
        QString body;
    };

    QCoro::Task<Result> initialize(QString appName) override
    {
        ++starts;
        appNames << appName;
        if (holdStart) {
            const SharedOutcome<void> held = startGate;
            co_await held;
        }
        if (!startAnswers.isEmpty())
            co_return startAnswers.takeFirst();
        co_return Result::success();
    }
    QCoro::Task<Result> show(qint64 id, Notification notification) override
    {
        if (throwOnShow)
            throw std::logic_error("unexpected");
        if (!showAnswers.isEmpty()) {
            const Result answer = showAnswers.takeFirst();
            if (!answer.ok)
                co_return answer;
        }
        shown.push_back({id, notification.title, notification.body});
        co_return Result::success();
    }
    void close(qint64) override {}
    void closeAll() override {}

    int starts = 0;
    QStringList appNames;
    bool holdStart = false;
    SharedOutcome<void> startGate;
    QList<Result> startAnswers;
    QList<Result> showAnswers;
    bool throwOnShow = false;
    std::vector<Shown> shown;
};

// Puts a registrar with the fakes where the app looks platform services up, for one test.
class PlatformFakes {
public:
    PlatformFakes()
        : m_previous(app_state::pluginRegistrar()), m_previousMessenger(app_state::binaryMessenger())
    {
        registrar.registerService<AudioPlayerFactory>(players);
        registrar.registerService<NotificationService>(notifications);
        app_state::setHost(m_previousMessenger, &registrar);
    }
    ~PlatformFakes()
    {
        notifications->startGate.complete(); // nothing stays suspended behind a held start
        app_state::setHost(m_previousMessenger, m_previous);
    }

    PluginRegistrar registrar;
    std::shared_ptr<FakePlayerFactory> players = std::make_shared<FakePlayerFactory>();
    std::shared_ptr<FakeNotifications> notifications = std::make_shared<FakeNotifications>();

private:
    PluginRegistrar *m_previous;
    BinaryMessenger *m_previousMessenger;
};

// Collects the debug output of one test.
class DebugLines {
public:
    DebugLines()
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&DebugLines::capture);
    }
    ~DebugLines()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    QStringList lines;
    int count(const QString &line) const { return int(lines.count(line)); }

private:
    static void capture(QtMsgType type, const QMessageLogContext &, const QString &message)
    {
        if (s_current && type == QtDebugMsg)
            s_current->lines << message;
    }
    static inline DebugLines *s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
};

} // namespace notice_test
