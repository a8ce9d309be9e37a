#pragma once

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QString>
#include <QTimerEvent>

#include <chrono>
#include <vector>

// Sees every timer of the UI thread fire while it lives, with the interval and the kind (precise, coarse,
// very coarse) the event dispatcher holds for it. A test of a time-out shows that the timer that ended it
// was precise: a coarse one may fire 5 % early (a 15 s time-out at 14.25 s), and only some of the time.
//
// Qt turns coarse timers of 20 ms or less into precise ones when it registers them, so the intervals a test
// audits must be longer than that.
class TimerAudit : public QObject {
public:
    struct Fired {
        std::chrono::milliseconds interval;
        Qt::TimerType type;
        QString objectClass;
    };

    TimerAudit() { QCoreApplication::instance()->installEventFilter(this); }
    ~TimerAudit() override
    {
        if (QCoreApplication *app = QCoreApplication::instance())
            app->removeEventFilter(this);
    }
    TimerAudit(const TimerAudit &) = delete;
    TimerAudit &operator=(const TimerAudit &) = delete;

    const std::vector<Fired> &fired() const { return m_fired; }
    std::vector<Fired> firedWithInterval(std::chrono::milliseconds interval) const
    {
        std::vector<Fired> matching;
        for (const Fired &f : m_fired) {
            if (f.interval == interval)
                matching.push_back(f);
        }
        return matching;
    }

    static const char *typeName(Qt::TimerType type)
    {
        switch (type) {
        case Qt::PreciseTimer:
            return "precise";
        case Qt::CoarseTimer:
            return "coarse";
        case Qt::VeryCoarseTimer:
            return "very coarse";
        }
        return "?";
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Application-wide filters see a timer's event before its object handles it, while the timer is
        // still registered (a single-shot timer unregisters itself in its handler).
        if (event->type() == QEvent::Timer) {
            const int id = static_cast<QTimerEvent *>(event)->timerId();
            if (QAbstractEventDispatcher *dispatcher =
                    QAbstractEventDispatcher::instance(watched->thread())) {
                for (const auto &info : dispatcher->registeredTimers(watched)) {
                    if (info.timerId == id)
                        m_fired.push_back({std::chrono::milliseconds(info.interval), info.timerType,
                                           QString::fromLatin1(watched->metaObject()->className())});
                }
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::vector<Fired> m_fired;
};

// Intervals for a probe of many time-outs at once: distinct, longer than Qt's 20 ms precise limit and far
// enough apart that their ends fall on every phase of a coarse timer's 25 ms rounding grid (7 and 25 share no
// divisor), so a coarse timer would end some of them early.
inline std::vector<std::chrono::milliseconds>
timeoutProbeIntervals(int count = 20, std::chrono::milliseconds first = std::chrono::milliseconds(120))
{
    std::vector<std::chrono::milliseconds> intervals;
    for (int i = 0; i < count; ++i)
        intervals.push_back(first + std::chrono::milliseconds(7 * i));
    return intervals;
}
