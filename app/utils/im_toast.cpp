#include "app/utils/im_toast.h"

#include <QPointer>

#include "app/utils/detached_task.h"
#include "app/utils/toast_bubble.h"
#include "app/utils/ui_clock.h"
#include "engine/process_state.h"

namespace {

constexpr std::chrono::milliseconds kDefaultDisplayDuration{1500};

QPointer<QWidget> g_toastHost;
// The one toast on screen.
QPointer<ToastBubble> g_currentToast;

// No host, no toast, the standard time. The removal timer belongs to the toast and goes with it.
PROCESS_STATE_RESET("IMToast", [] {
    delete g_currentToast.data();
    g_toastHost = nullptr;
    IMToast::displayDuration = kDefaultDisplayDuration;
});

// Puts the toast up, replacing the showing one at once, and arms its own removal.
void showToastLayout(const QString &text)
{
    if (!g_toastHost)
        throw ToastHostMissingError();
    if (g_currentToast) {
        g_currentToast->hide();
        g_currentToast->deleteLater();
    }
    auto *toast = new ToastBubble(g_toastHost, text);
    g_currentToast = toast;
    toast->show();
    QPointer<ToastBubble> mine(toast);
    ui_clock::singleShot(IMToast::displayDuration, toast, [mine] {
        // A replaced toast is already gone; its timer must leave the newer one alone.
        if (mine && g_currentToast == mine) {
            mine->hide();
            mine->deleteLater();
            g_currentToast = nullptr;
        }
    });
}
} // namespace

void IMToast::setOverlayHost(QWidget *host)
{
    g_toastHost = host;
}

QWidget *IMToast::overlayHost()
{
    return g_toastHost;
}

QCoro::Task<void> IMToast::showToast(QString text)
{
    const auto wait = displayDuration;
    showToastLayout(text);
    auto shown = ui_clock::sleep(wait);
    co_await std::move(shown);
}

QCoro::Task<void> IMToast::showError(QString text)
{
    showToastLayout(text);
    co_return;
}

QWidget *IMToast::currentToast()
{
    return g_currentToast;
}

QString IMToast::currentText()
{
    return g_currentToast ? g_currentToast->text() : QString();
}

void IMToast::showDetached(const QString &text)
{
    startDetached(
        [](QString shown) -> QCoro::Task<void> {
            try {
                auto showing = IMToast::showToast(std::move(shown)); // docs/coroutines.md
                co_await std::move(showing);
            } catch (const ToastHostMissingError &) {
            }
        }(text),
        "IMToast");
}
