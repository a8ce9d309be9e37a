#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>

#include <coroutine>

// Awaits a QFuture from a coroutine on the UI thread. The compiler in use mishandles non-trivial
// temporaries inside co_await expressions (destroying some twice, which corrupts the reference-counted
// state of a future), so this awaiter holds only a pointer: copying or destroying it is harmless. The
// watcher it points at owns the future and goes away once the result has been taken.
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
        T result = m_watcher->result();
        m_watcher->deleteLater();
        return result;
    }

private:
    QFutureWatcher<T> *m_watcher;
};
