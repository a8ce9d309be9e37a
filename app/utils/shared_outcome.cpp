#include "app/utils/shared_outcome.h"

#include <QCoreApplication>
#include <QMetaObject>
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

void shared_outcome_detail::after(std::chrono::milliseconds timeout, std::function<void()> fire)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return; // without an event loop nothing could resume the waiter later either
    QTimer::singleShot(timeout, app, std::move(fire));
}
