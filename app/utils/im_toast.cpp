#include "app/utils/im_toast.h"

#include <QPointer>

#include "app/utils/toast_bubble.h"
#include "app/utils/ui_clock.h"
#include "engine/process_state.h"

namespace {

constexpr std::chrono::milliseconds kDefaultDisplayDuration{1500};

QPointer<QWidget> g_host;
// The one toast on screen.
QPointer<ToastBubble> g_current;

// No host, no toast, the standard time. The removal timer belongs to the toast and goes with it.
const bool kReset = process_state::registerReset("IMToast", [] {
    delete g_current.data();
    g_host = nullptr;
    IMToast::displayDuration = kDefaultDisplayDuration;
});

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
    ui_clock::singleShot(IMToast::displayDuration, toast, [mine] {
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
    return g_current;
}

QString IMToast::currentText()
{
    return g_current ? g_current->text() : QString();
}
