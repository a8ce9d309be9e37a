#pragma once

#include <QObject>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

// Applies the message removals the service keeps for the signed-in user (process-wide). The messaging
// core fills the paged fetch and the removal; the run guards are already those callers rely on.
class MessageCleanupSync : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kMinInterval{60};

    static MessageCleanupSync &instance();

    // Nothing while a run goes on, when nobody is signed in and, unless `force`, when the last run began less
    // than kMinInterval ago.
    QCoro::Task<void> sync(bool force = false);

    bool isRunning() const { return m_running; }
    int runCount() const { return m_runCount; }

private:
    MessageCleanupSync() = default;

    bool m_running = false;
    int m_runCount = 0;
    std::optional<std::chrono::steady_clock::time_point> m_lastRunStart;
};
