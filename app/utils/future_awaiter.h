#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>

#include <coroutine>
#include <type_traits>

// Awaits a QFuture from a coroutine on the UI thread. The awaiter holds only a pointer (docs/coroutines.md):
// copying or destroying it is harmless. The watcher it points at owns the future and goes away once the
// result has been taken. Prefer off_thread::run (app/utils/off_thread.h), which also carries exceptions.
template <typename T> class FutureAwaiter {
public:
    explicit FutureAwaiter(const QFuture<T> &future) : m_watcher(new QFutureWatcher<T>)
    {
        m_watcher->setFuture(future);
    }

    bool await_ready() const noexcept { return m_watcher->isFinished(); }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        // The watcher reports the end from the event loop, never from within this call.
        QObject::connect(
            m_watcher, &QFutureWatcherBase::finished, m_watcher, [waiting] { waiting.resume(); },
            Qt::SingleShotConnection);
    }
    T await_resume()
    {
        m_watcher->deleteLater();
        if constexpr (std::is_void_v<T>) {
            m_watcher->waitForFinished();
        } else {
            T result = m_watcher->result();
            return result;
        }
    }

private:
    QFutureWatcher<T> *m_watcher;
};
