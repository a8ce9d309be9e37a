#include "app/utils/shared_outcome.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

void shared_outcome_detail::post(std::function<void()> resume)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        resume();
        return;
    }
    QMetaObject::invokeMethod(app, std::move(resume), Qt::QueuedConnection);
}

std::function<void()> shared_outcome_detail::after(std::chrono::milliseconds timeout,
                                                   std::function<void()> fire)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return {}; // without an event loop nothing could resume the waiter later either
    auto *timer = new QTimer(app);
    timer->setSingleShot(true);
    // Qt's default for 2 s and more is a coarse timer, which may fire 5 % early: a 15 s time-out at 14.25 s.
    // A time-out is a promise to the user, so it never ends before its time.
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, app, [timer, fire = std::move(fire)] {
        timer->deleteLater();
        fire();
    });
    timer->start(timeout);
    return [guard = QPointer<QTimer>(timer)] {
        if (!guard || !guard->isActive())
            return; // gone, or fired (and on its way out)
        guard->stop();
        guard->deleteLater();
    };
}
