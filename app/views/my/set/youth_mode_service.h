#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>

#include "app/utils/app_lifecycle_state.h"

class QWidget;

// A guardian PIN that is not four ASCII digits.
class YouthModePinError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// Youth mode ("未成年人模式"), process-wide: the switch, the salted hash of the guardian PIN and the day's
// usage, all kept in the preferences (SpUtil's youth-mode keys) and never sent to the service. While the
// mode is on it refuses the features that ask allowFeature, and it reports the time lock (the nightly rest
// period and the daily limit) that the guard lays over the window. Usage is committed every commitPeriod
// while the window is in front. Every "now" is app_clock::now(); the commit period runs on ui_clock.
// Listeners hear changed() after every commit, enable and successful disable.
class YouthModeService : public QObject {
    Q_OBJECT
public:
    static inline std::chrono::milliseconds commitPeriod{30000};
    // Tests: awaited where the service waits on the preferences store (before initialize reads, between
    // a commit's two writes), so that a caller or a second commit can be caught meeting one under way.
    static inline std::function<QCoro::Task<void>()> storeRoundTripForTest;
    static constexpr qint64 kDailyLimitSeconds = 7200;
    static constexpr int kDailyLimitMinutes = 120;
    // The rest period runs from kRestStartHour:00 to kRestEndHour:00 the next morning.
    static constexpr int kRestStartHour = 22;
    static constexpr int kRestEndHour = 6;

    static YouthModeService &instance();

    // Loads the state from the preferences once per process; later calls complete at once. A failing
    // preferences store fails the call (and with it the start-up step); the next call loads again.
    QCoro::Task<void> initialize();
    void handleLifecycleState(AppLifecycleState state);
    // Whether a feature may open: true with the mode off; with it on, the refusal dialog naming
    // `featureLabel` and false once it has closed. False without a dialog when `context` is gone (or
    // absent) by the time the state is loaded. Ignores the rest period and the daily limit.
    QCoro::Task<bool> allowFeature(QWidget *context, const QString &featureLabel);

    // Turns the mode on with `pin`. Throws YouthModePinError ("监护密码必须为 4 位数字") for a PIN that is
    // not four digits, before anything changes; a failing preferences write passes on.
    QCoro::Task<void> enable(QString pin);
    // Turns the mode off when `pin` matches; false (nothing changed, nothing written) otherwise. The PIN
    // hash and the day's usage stay stored.
    QCoro::Task<bool> disable(QString pin);
    // False while no PIN was ever set.
    bool verifyPin(const QString &pin) const;

    // Committed seconds plus, while tracking, the whole seconds since the start mark.
    qint64 usedSeconds() const;
    // usedSeconds in minutes, rounded up.
    int usedMinutes() const;
    // What is left of the daily limit in minutes, never below 0.
    int remainingMinutes() const;
    bool hasReachedDailyLimit() const;
    bool isRestPeriod() const;
    bool isTimeLocked() const;
    // Why the lock holds: the daily limit's text when it is reached, else the rest period's.
    QString lockReason() const;

    bool isInitialized() const { return m_initialized; }
    bool enabled() const { return m_enabled; }
    QString pinHash() const { return m_pinHash; }
    QString usageDateKey() const { return m_usageDateKey; }
    qint64 committedSeconds() const { return m_usedSeconds; }
    bool isTracking() const { return m_usageTimer != nullptr; }
    std::optional<QDateTime> startMark() const { return m_startMark; }

    // Tests: back to the state before the first initialize (the preferences are left alone).
    void resetForTest();

    // The local calendar date of `time`: the year unpadded, month and day with two digits ("2024-03-07").
    static QString _dateKey(const QDateTime &time);
    // 64 lowercase hexadecimal digits of SHA-256 over the UTF-8 of the PIN prefix setting and `pin`.
    static QString _hashPin(const QString &pin);
    static bool _isValidPin(const QString &pin);
    static QString restPeriodText();
    static QString dailyLimitText();

signals:
    void changed();

private:
    YouthModeService() = default;
    void _resetUsageIfNeeded();
    void _startUsageTracking();
    QCoro::Task<void> _commitUsage();
    void _armUsageTimer();
    void _stopUsageTimer();

    bool m_initialized = false;
    bool m_enabled = false;
    bool m_committing = false;
    QString m_pinHash;
    QString m_usageDateKey;
    qint64 m_usedSeconds = 0;
    std::optional<QDateTime> m_startMark;
    // Present while usage is tracked; the armed period belongs to it and dies with it.
    QObject *m_usageTimer = nullptr;
};
