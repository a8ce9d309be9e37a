#include "app/startup/window_size_wait.h"

#include <QEvent>

#include <QCoro/QCoroSignal>

#include <stdexcept>

WindowSizeWatcher::WindowSizeWatcher(QWidget *window)
{
    window->installEventFilter(this);
    connect(window, &QObject::destroyed, this, &WindowSizeWatcher::changed);
}

bool WindowSizeWatcher::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
        emit changed();
    return QObject::eventFilter(watched, event);
}

namespace {
constexpr std::chrono::milliseconds kRecheckInterval{50};
} // namespace

QCoro::Task<void> waitForWindowSize(QPointer<QWidget> widget)
{
    while (true) {
        if (!widget)
            throw std::runtime_error("window gone before it had a size");
        QPointer<QWidget> window = widget->window();
        if (!window->size().isEmpty())
            co_return;
        // A hidden window changes its size without resize events, so the check also repeats on its own.
        WindowSizeWatcher watcher(window);
        // The awaiter is named first: g++ 12 may destroy a temporary inside a co_await expression twice.
        auto resized = qCoro(&watcher, &WindowSizeWatcher::changed, kRecheckInterval);
        co_await std::move(resized);
    }
}
