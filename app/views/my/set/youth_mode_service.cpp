/*
 * Counts how long the app is used per local day while the mode is on, and answers from that count
 * and the hour whether it is locked. The stored state must be loaded first, so enable, disable and
 * allowFeature await initialize() themselves. Tracking rests on two members: m_startMark says
 * since when time is uncounted, and m_usageTimer drives the periodic _commitUsage, which folds
 * that time into m_usedSeconds and writes it. Other calls can run while one waits at a co_await,
 * hence the second look at m_initialized and the m_committing flag.
 */
#include "app/views/my/set/youth_mode_service.h"

#include <QCryptographicHash>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include "app/desktop/desktop_workspace.h"
#include "app/router/navigator.h"
#include "app/utils/app_clock.h"
#include "app/utils/detached_task.h"
#include "app/utils/sp_util.h"
#include "app/utils/ui_clock.h"
#include "app/views/my/set/youth_mode_dialog.h"
#include "engine/process_state.h"
#include "engine/settings.h"
#include "l10n/s.h"

namespace {

// Hands out the pointer by reference, so instance() can fill it while the reset below can look at
// it without creating a service.
YouthModeService *&youthModeServiceSlot()
{
    static YouthModeService *service = nullptr;
    return service;
}

// Registered with the file rather than at first use, so that it runs before the UI clock lets go of what
// is still armed on it: the usage period is cancelled first and never fires into the next test.
PROCESS_STATE_RESET("YouthModeService", [] {
    if (YouthModeService *service = youthModeServiceSlot())
        service->resetForTest();
    // Both are static, so resetForTest, which clears the instance, does not reach them.
    YouthModeService::commitPeriod = std::chrono::milliseconds(30000);
    YouthModeService::storeRoundTripForTest = {};
});

// With no hook set it finishes without suspending, and the callers go straight on to the store.
QCoro::Task<void> youthModeStoreRoundTrip()
{
    if (YouthModeService::storeRoundTripForTest) {
        auto pause = YouthModeService::storeRoundTripForTest();
        co_await std::move(pause);
    }
}

} // namespace

YouthModeService &YouthModeService::instance()
{
    YouthModeService *&service = youthModeServiceSlot();
    if (!service)
        service = new YouthModeService;
    return *service;
}

QString YouthModeService::_dateKey(const QDateTime &time)
{
    // Local time, so the day turns at the user's midnight and not at UTC's.
    const QDate date = time.toLocalTime().date();
    return QStringLiteral("%1-%2-%3")
        .arg(date.year())
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

QString YouthModeService::_hashPin(const QString &pin)
{
    // The prefix is part of the hashed text, so a stored hash matches only while that setting
    // stays the same.
    const QByteArray salted = (Settings::youthPinPrefix() + pin).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(salted, QCryptographicHash::Sha256).toHex());
}

bool YouthModeService::_isValidPin(const QString &pin)
{
    if (pin.size() != 4)
        return false;
    // Compared by range and not with QChar::isDigit, which accepts other scripts' digits too:
    // "0420" passes, a full-width "４" does not.
    for (const QChar c : pin) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

QString YouthModeService::restPeriodText()
{
    // The end hour is padded to two digits and the start hour is not: the text gets "22" and "06".
    return S::current()->youth_rest_period(QString::number(kRestStartHour),
                                           QStringLiteral("%1").arg(kRestEndHour, 2, 10, QLatin1Char('0')));
}

QString YouthModeService::dailyLimitText()
{
    return S::current()->youth_daily_limit_reached(kDailyLimitMinutes);
}

QCoro::Task<void> YouthModeService::initialize()
{
    if (m_initialized)
        co_return;
    auto roundTrip = youthModeStoreRoundTrip();
    co_await std::move(roundTrip);
    // Read into locals first: if one of the reads throws, the members are untouched and
    // m_initialized stays false, so the next call can start over.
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
    // A negative stored count would lengthen the day's allowance, so it is raised to 0.
    m_usedSeconds = std::max<qint64>(usedSeconds, 0);
    // Needs the stored date in place: a count saved on an earlier day is dropped here, before
    // tracking can add to it.
    _resetUsageIfNeeded();
    m_initialized = true;
    if (m_enabled)
        _startUsageTracking();
}

void YouthModeService::_resetUsageIfNeeded()
{
    // Compares keys for equality, so a clock set back to an earlier date starts a fresh count as
    // well. The two writes are detached, which lets callers that are not coroutines use this.
    const QString today = _dateKey(app_clock::now());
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
    // An existing mark or timer is kept, so calling this again while tracking neither loses
    // uncounted time nor starts a second timer.
    if (!m_startMark)
        m_startMark = app_clock::now();
    if (!m_usageTimer) {
        m_usageTimer = new QObject(this);
        _armUsageTimer();
    }
}

void YouthModeService::_armUsageTimer()
{
    // The shot remembers the timer object it was armed for, so one left from an earlier tracking
    // run cannot commit or re-arm for the present one. commitPeriod is read at each arming, so a
    // change takes effect with the next period.
    QPointer<QObject> timer(m_usageTimer);
    ui_clock::singleShot(commitPeriod, m_usageTimer, [this, timer] {
        if (!timer || timer != m_usageTimer)
            return;
        // Armed again first: a commit that fails (it reaches the error report) does not end the counting.
        _armUsageTimer();
        startDetached(_commitUsage(), "YouthModeService: commit usage");
    });
}

void YouthModeService::_stopUsageTimer()
{
    // Deleted at once, not later: its armed period must not fire once tracking has stopped.
    delete m_usageTimer;
    m_usageTimer = nullptr;
}

QCoro::Task<void> YouthModeService::_commitUsage()
{
    // A commit that meets another under way returns at once and does not wait for it; its time
    // stays behind the mark for the next one.
    if (m_committing || !m_enabled || !m_startMark)
        co_return;
    m_committing = true;
    try {
        const QDateTime now = app_clock::now();
        const QString key = _dateKey(now);
        if (key == m_usageDateKey) {
            // Whole seconds only: 30,400 ms adds 30. A clock set back gives a negative value,
            // which is not added.
            const qint64 elapsed = m_startMark->msecsTo(now) / 1000;
            if (elapsed > 0)
                m_usedSeconds += elapsed;
        } else {
            // A new day: the interval since the mark belongs to no counted day.
            m_usageDateKey = key;
            m_usedSeconds = 0;
        }
        // Moved before the first co_await, together with m_usedSeconds; otherwise usedSeconds()
        // would count the same interval twice during the writes.
        m_startMark = now;
        auto dateWritten = SpUtil::saveYouthModeUsageDate(m_usageDateKey);
        co_await std::move(dateWritten);
        auto roundTrip = youthModeStoreRoundTrip();
        co_await std::move(roundTrip);
        auto secondsWritten = SpUtil::saveYouthModeUsageSeconds(m_usedSeconds);
        co_await std::move(secondsWritten);
        emit changed();
    } catch (...) {
        // Left set, the flag would turn every later commit into a no-op. The seconds stay in
        // m_usedSeconds, so the next successful commit stores them too.
        m_committing = false;
        throw;
    }
    m_committing = false;
}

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
    // Before the load there is nothing to count, and initialize() starts tracking itself when the
    // mode is stored as on.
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
        // The mark stays: the time away is counted by the first commit after the next resume.
        startDetached(_commitUsage(), "YouthModeService: commit usage");
        _stopUsageTimer();
        break;
    }
}

QCoro::Task<void> YouthModeService::enable(QString pin)
{
    if (!_isValidPin(pin))
        throw YouthModePinError("监护密码必须为 4 位数字");
    auto loaded = initialize();
    co_await std::move(loaded);
    // Taken after initialize(), which would otherwise overwrite the new hash and leave a stale one
    // to roll back to.
    const QString previousHash = m_pinHash;
    const bool wasEnabled = m_enabled;
    m_pinHash = _hashPin(pin);
    m_enabled = true;
    try {
        // The hash goes before the flag, so a failure between the two writes does not newly store
        // the mode as on without its PIN.
        auto hashWritten = SpUtil::saveYouthModePinHash(m_pinHash);
        co_await std::move(hashWritten);
        auto flagWritten = SpUtil::saveYouthModeEnabled(true);
        co_await std::move(flagWritten);
    } catch (...) {
        // Not on in memory while the store does not say so: the guardian sees the switch fail.
        m_pinHash = previousHash;
        m_enabled = wasEnabled;
        throw;
    }
    _startUsageTracking();
    emit changed();
}

QCoro::Task<bool> YouthModeService::disable(QString pin)
{
    auto loaded = initialize();
    co_await std::move(loaded);
    // Checked only after the load, since the hash to compare with comes from the store.
    if (!verifyPin(pin))
        co_return false;
    // Must come before m_enabled is cleared, because _commitUsage does nothing with the mode off.
    // If it throws, the mode is still on.
    auto committed = _commitUsage();
    co_await std::move(committed);
    m_enabled = false;
    m_startMark.reset();
    _stopUsageTimer();
    try {
        auto flagWritten = SpUtil::saveYouthModeEnabled(false);
        co_await std::move(flagWritten);
    } catch (...) {
        // The store still holds the mode on, and so does the app: counting goes on from now.
        m_enabled = true;
        _startUsageTracking();
        throw;
    }
    emit changed();
    co_return true;
}

bool YouthModeService::verifyPin(const QString &pin) const
{
    if (m_pinHash.isEmpty())
        return false;
    return _hashPin(pin) == m_pinHash;
}

qint64 YouthModeService::usedSeconds() const
{
    qint64 seconds = m_usedSeconds;
    if (m_enabled && m_startMark) {
        // Ignored when negative, so a clock set back cannot shrink the committed count.
        const qint64 since = m_startMark->msecsTo(app_clock::now()) / 1000;
        if (since > 0)
            seconds += since;
    }
    return seconds;
}

int YouthModeService::usedMinutes() const
{
    const qint64 seconds = usedSeconds();
    // Adding 59 before the division rounds up: 0 s gives 0, 60 s gives 1 and 61 s gives 2 minutes.
    return int((seconds + 59) / 60);
}

int YouthModeService::remainingMinutes() const
{
    return std::max(0, kDailyLimitMinutes - usedMinutes());
}

bool YouthModeService::hasReachedDailyLimit() const
{
    // Compares seconds, not the rounded minutes: at 7141 s usedMinutes() is already 120, but the
    // limit is reached only at 7200 s.
    return m_enabled && usedSeconds() >= kDailyLimitSeconds;
}

bool YouthModeService::isRestPeriod() const
{
    if (!m_enabled)
        return false;
    const int hour = app_clock::now().time().hour();
    // Joined by "or" because the period spans midnight: 23 and 5 are inside, 6 and 21 are not.
    return hour >= kRestStartHour || hour < kRestEndHour;
}

bool YouthModeService::isTimeLocked() const
{
    return isRestPeriod() || hasReachedDailyLimit();
}

QString YouthModeService::lockReason() const
{
    return hasReachedDailyLimit() ? dailyLimitText() : restPeriodText();
}

QCoro::Task<bool> YouthModeService::allowFeature(QWidget *context, const QString &featureLabel)
{
    // Copied before the first suspension: the caller's text need not outlive the call.
    const QString label = featureLabel;
    // Tracks the widget across the load, during which it may be destroyed.
    QPointer<QWidget> guard(context);
    auto loaded = initialize();
    co_await std::move(loaded);
    if (!guard)
        co_return false;
    if (!m_enabled)
        co_return true;

    auto *dialog = new YouthModeDialog(S::current()->youth_mode_title());
    dialog->setObjectName(QStringLiteral("youthModeRefusalDialog"));
    dialog->addText(S::current()->youth_refusal(label));
    QPushButton *ok = dialog->addAction(S::current()->dynamics_info_i_know());
    QObject::connect(ok, &QPushButton::clicked, dialog, [dialog] { dialog->dismiss(); });
    NavigatorDialogOptions options;
    options.useRootNavigator = desktop_workspace::useRootNavigator(guard);
    options.barrierDismissible = true;
    auto shown = Navigator::showDialog(guard, dialog, options); // docs/coroutines.md
    // How the dialog was closed does not matter, so its result is dropped and the feature stays
    // refused.
    co_await std::move(shown);
    co_return false;
}
