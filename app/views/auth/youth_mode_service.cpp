/*
 * Keeps the youth-mode state and counts the seconds used per local day. initialize() loads the
 * stored values and, when the mode is on, starts tracking; from then on a timer commits the time
 * since m_startMark in steps, and lifecycle changes commit or restart it. Each finished commit
 * emits changed(), which makes listeners such as YouthModeGuard look at the lock again.
 */
#include "app/views/auth/youth_mode_service.h"

#include <QTimer>

#include "app/utils/detached_task.h"
#include "app/utils/sp_util.h"
#include "engine/process_state.h"

YouthModeService &YouthModeService::instance()
{
    // Allocated and never deleted, so no destructor runs at process exit.
    static YouthModeService *service = new YouthModeService;
    // The static initializer registers the reset exactly once, however often instance() is called.
    // The reset also puts commitPeriod back to 30 seconds.
    static const bool reset = process_state::registerReset("YouthModeService", [] {
        service->resetForTest();
        commitPeriod = std::chrono::milliseconds(30000);
    });
    (void)reset;
    return *service;
}

// The local date decides, so a day ends at local midnight. Zero padding (month 3 becomes "03")
// gives each day one spelling, as keys are compared as strings.
QString YouthModeService::_dateKey(const QDateTime &time)
{
    const QDate date = time.toLocalTime().date();
    return QStringLiteral("%1-%2-%3")
        .arg(date.year())
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

QCoro::Task<void> YouthModeService::initialize()
{
    if (m_initialized)
        co_return;
    // The values wait in locals until all four reads are done, so the members change together and
    // not between two awaits.
    const bool enabled = co_await SpUtil::getYouthModeEnabled();
    const QString pinHash = co_await SpUtil::getYouthModePinHash();
    const QString usageDate = co_await SpUtil::getYouthModeUsageDate();
    const qint64 usedSeconds = co_await SpUtil::getYouthModeUsageSeconds();
    // A concurrent first call may have finished while this one waited on the store.
    if (m_initialized)
        co_return;
    m_enabled = enabled;
    m_pinHash = pinHash;
    m_usageDateKey = usageDate;
    m_usedSeconds = usedSeconds;
    // Runs before tracking starts, so seconds stored for an earlier day are not carried into
    // today.
    _resetUsageIfNeeded();
    m_initialized = true;
    if (m_enabled)
        _startUsageTracking();
}

void YouthModeService::_resetUsageIfNeeded()
{
    const QString today = _dateKey(QDateTime::currentDateTime());
    if (today == m_usageDateKey)
        return;
    m_usageDateKey = today;
    m_usedSeconds = 0;
    startDetached(SpUtil::saveYouthModeUsageDate(m_usageDateKey), "YouthModeService: write usage date");
    startDetached(SpUtil::saveYouthModeUsageSeconds(0), "YouthModeService: write usage seconds");
}

void YouthModeService::_startUsageTracking()
{
    if (!m_enabled)
        return;
    _resetUsageIfNeeded();
    if (!m_startMark)
        m_startMark = QDateTime::currentDateTime();
    if (!m_usageTimer) {
        m_usageTimer = new QTimer(this);
        // The period is read when the timer is made; a later change of commitPeriod counts from
        // the next timer.
        m_usageTimer->setInterval(commitPeriod);
        connect(m_usageTimer, &QTimer::timeout, this,
                [this] { startDetached(_commitUsage(), "YouthModeService: commit usage"); });
        m_usageTimer->start();
    }
}

QCoro::Task<void> YouthModeService::_commitUsage()
{
    // The writes below suspend, so a timer tick or lifecycle change can arrive in mid-commit. It
    // is dropped without losing time: m_startMark stays, and the next commit measures from it.
    if (m_committing || !m_enabled || !m_startMark)
        co_return;
    m_committing = true;
    try {
        const QDateTime now = QDateTime::currentDateTime();
        const QString key = _dateKey(now);
        if (key == m_usageDateKey) {
            // Whole seconds are added: 30400 ms gives 30. A clock set back gives a negative value,
            // which adds nothing.
            const qint64 elapsed = m_startMark->msecsTo(now) / 1000;
            if (elapsed > 0)
                m_usedSeconds += elapsed;
        } else {
            m_usageDateKey = key;
            m_usedSeconds = 0;
        }
        // Moved before the first await, so the next commit does not count this span again.
        m_startMark = now;
        auto dateWritten = SpUtil::saveYouthModeUsageDate(m_usageDateKey);
        co_await std::move(dateWritten);
        auto secondsWritten = SpUtil::saveYouthModeUsageSeconds(m_usedSeconds);
        co_await std::move(secondsWritten);
        emit changed();
    } catch (...) {
        // Lowered on failure too, since a flag left up would block every later commit.
        m_committing = false;
        throw;
    }
    m_committing = false;
}

void YouthModeService::_stopUsageTimer()
{
    if (!m_usageTimer)
        return;
    m_usageTimer->stop();
    // deleteLater keeps the timer alive until control returns to the event loop, and the null
    // pointer lets _startUsageTracking make a new one.
    m_usageTimer->deleteLater();
    m_usageTimer = nullptr;
}

// Clears the members only; nothing is written to the store.
void YouthModeService::resetForTest()
{
    _stopUsageTimer();
    m_initialized = false;
    m_enabled = false;
    m_committing = false;
    m_pinHash.clear();
    m_usageDateKey.clear();
    m_usedSeconds = 0;
    m_startMark.reset();
}

void YouthModeService::handleLifecycleState(AppLifecycleState state)
{
    // Before loading has finished there is nothing to count, and initialize() starts tracking
    // itself.
    if (!m_initialized || !m_enabled)
        return;
    switch (state) {
    case AppLifecycleState::resumed:
        _startUsageTracking();
        break;
    case AppLifecycleState::inactive:
    case AppLifecycleState::hidden:
    case AppLifecycleState::paused:
    case AppLifecycleState::detached:
        // Commits first, so the time since the last tick is counted although the timer stops.
        startDetached(_commitUsage(), "YouthModeService: commit usage");
        _stopUsageTimer();
        break;
    }
}

// A null context is refused whatever the mode; otherwise the answer depends on the mode alone, the
// same for every feature.
QCoro::Task<bool> YouthModeService::allowFeature(QWidget *context, const QString &featureLabel)
{
    Q_UNUSED(featureLabel);
    if (!context)
        co_return false;
    // The refusal dialog comes with the youth-mode pages; the refusal itself already holds.
    co_return !m_enabled;
}
