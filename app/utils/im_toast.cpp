#include "app/utils/im_toast.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <coroutine>
#include <utility>
#include <vector>

#include "app/utils/toast_bubble.h"

namespace {
QPointer<QWidget> g_host;
// The one toast on screen.
QPointer<ToastBubble> g_current;

// Puts the toast up, replacing the showing one at once, and arms its own removal.
void showToastLayout(const QString &text)
{
    if (!g_host)
        throw ToastHostMissingError();
    if (g_current) {
        g_current->hide();
        g_current->deleteLater();
    }
    auto *toast = new ToastBubble(g_host, text);
    g_current = toast;
    toast->show();
    // The timer is the toast's child, so nothing of the toast outlives it (see TextToast::show).
    auto *timer = new QTimer(toast);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, toast, [toast] {
        toast->hide();
        toast->deleteLater();
        // A replaced toast is already on its way out; the newer one stays current.
        if (g_current == toast)
            g_current = nullptr;
    });
    timer->start(IMToast::displayDuration);
}

// The wait of showToast. It ends when its (precise) timer fires, or at the latest when the application object
// is destroyed: a toast coroutine still suspended at exit would be left behind, which LeakSanitizer reports.
class ToastWait
{
public:
    explicit ToastWait(std::chrono::milliseconds wait)
    {
        // A precise timer: a coarse one may end the wait before the toast's own time is up.
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { finish(); });
        m_timer.start(wait);
    }
    ~ToastWait() { std::erase(pending(), this); }
    ToastWait(const ToastWait &) = delete;
    ToastWait &operator=(const ToastWait &) = delete;

    // What the coroutine awaits; QCoro copies awaitables, and the wait itself stays in place.
    struct Awaiter {
        ToastWait *wait;
        bool await_ready() const noexcept { return !wait->m_timer.isActive(); }
        void await_suspend(std::coroutine_handle<> handle) { wait->suspend(handle); }
        void await_resume() const noexcept {}
    };
    Awaiter ended() { return Awaiter{this}; }

private:
    void suspend(std::coroutine_handle<> handle)
    {
        m_handle = handle;
        pending().push_back(this);
        if (!s_exitRoutineAdded && QCoreApplication::instance()) {
            s_exitRoutineAdded = true;
            qAddPostRoutine(endAll);
        }
    }

    void finish()
    {
        m_timer.stop();
        std::erase(pending(), this);
        // Resuming may end the coroutine and with it this object.
        if (auto handle = std::exchange(m_handle, {}))
            handle.resume();
    }

    static std::vector<ToastWait *> &pending()
    {
        static std::vector<ToastWait *> waits;
        return waits;
    }
    static void endAll()
    {
        s_exitRoutineAdded = false;
        while (!pending().empty())
            pending().back()->finish();
    }

    static inline bool s_exitRoutineAdded = false;
    QTimer m_timer;
    std::coroutine_handle<> m_handle;
};
} // namespace

void IMToast::setOverlayHost(QWidget *host)
{
    g_host = host;
}

QWidget *IMToast::overlayHost()
{
    return g_host;
}

QCoro::Task<void> IMToast::showToast(QString text)
{
    const auto wait = displayDuration;
    showToastLayout(text);
    ToastWait shown(wait);
    auto ended = shown.ended();
    co_await ended;
}

QCoro::Task<void> IMToast::showError(QString text)
{
    showToastLayout(text);
    co_return;
}

QWidget *IMToast::currentToast()
{
    return g_current;
}

QString IMToast::currentText()
{
    return g_current ? g_current->text() : QString();
}
