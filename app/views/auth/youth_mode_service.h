#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

#include "app/utils/app_lifecycle_state.h"

class QTimer;
class QWidget;

// The youth-mode state: the switch, the guardian PIN hash and the day's usage (process-wide). The login
// subsystem adds enabling, disabling, the PIN checks, the lock rules and the refusal dialog; this part
// loads the state at start-up and counts usage across lifecycle changes.
class YouthModeService : public QObject {
    Q_OBJECT
public:
    // Its state lives in the preferences (SpUtil's youth-mode keys).
    static inline std::chrono::milliseconds commitPeriod{30000};

    static YouthModeService &instance();

    // Loads the state from the preferences once per process; later calls complete at once. A failing
    // preferences store fails the call (and with it the start-up step).
    QCoro::Task<void> initialize();
    void handleLifecycleState(AppLifecycleState state);
    // Whether a feature may open. With youth mode on the feature is refused.
    QCoro::Task<bool> allowFeature(QWidget *context, const QString &featureLabel);

    bool isInitialized() const { return m_initialized; }
    bool enabled() const { return m_enabled; }
    QString pinHash() const { return m_pinHash; }
    QString usageDateKey() const { return m_usageDateKey; }
    qint64 committedSeconds() const { return m_usedSeconds; }
    bool isTracking() const { return m_usageTimer != nullptr; }

    // Tests: back to the state before the first initialize.
    void resetForTest();

    // The local calendar date as "yyyy-MM-dd".
    static QString _dateKey(const QDateTime &time);

signals:
    void changed();

private:
    YouthModeService() = default;
    void _resetUsageIfNeeded();
    void _startUsageTracking();
    QCoro::Task<void> _commitUsage();
    void _stopUsageTimer();

    bool m_initialized = false;
    bool m_enabled = false;
    bool m_committing = false;
    QString m_pinHash;
    QString m_usageDateKey;
    qint64 m_usedSeconds = 0;
    std::optional<QDateTime> m_startMark;
    QTimer *m_usageTimer = nullptr;
};
