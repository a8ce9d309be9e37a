#include "app/utils/im_toast.h"

#include <QPointer>
#include <QTimer>

#include <qcoro/qcorotimer.h>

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
    QPointer<ToastBubble> mine(toast);
    QTimer::singleShot(IMToast::displayDuration, Qt::PreciseTimer, toast, [mine] {
        // A replaced toast is already gone; its timer must leave the newer one alone.
        if (mine && g_current == mine) {
            mine->hide();
            mine->deleteLater();
            g_current = nullptr;
        }
    });
}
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
    // A precise timer: a coarse one may end the wait before the toast's own time is up.
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(wait);
    // Awaited through the timer itself, not as a signal: the timeout signal's private argument
    // reaches a signal awaiter as a null reference.
    co_await timer;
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
