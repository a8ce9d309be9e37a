/*
 * Keeps one process-wide overlay in step with a count of running requests. The static methods
 * change the shared state and then call syncOverlay(), which creates, shows, updates or hides the
 * view to match. Callers must pair show() with hide(); progress and status last until the count
 * returns to zero.
 */
#include "app/components/loading_overlay.h"

#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include "app/components/loading_overlay_view.h"
#include "engine/process_state.h"

namespace {
int g_overlayCount = 0;
// Guarded pointers: the view is a child of the host, so destroying the host also destroys the
// view, and both then read as null here.
QPointer<QWidget> g_overlayHost;
QPointer<LoadingOverlayView> g_overlayView;
std::optional<int> g_overlayProgress;
QString g_overlayStatus;

PROCESS_STATE_RESET("LoadingOverlay", [] {
    g_overlayCount = 0;
    g_overlayProgress.reset();
    g_overlayStatus.clear();
    delete g_overlayView.data();
    g_overlayHost = nullptr;
});

// Safe to repeat after any change, since it compares the wanted state with the view's present one.
// A view is built the first time it is needed and afterwards hidden, not deleted.
void syncOverlay()
{
    if (g_overlayCount > 0 && g_overlayHost) {
        if (!g_overlayView) {
            g_overlayView = new LoadingOverlayView(g_overlayHost);
            g_overlayView->setGeometry(g_overlayHost->rect());
        }
        // The host may have changed size since the last call, so a view that already exists is
        // fitted again.
        g_overlayView->setGeometry(g_overlayHost->rect());
        if (g_overlayView->isHidden()) {
            g_overlayView->show();
            // Keys must not reach the page under a running request either.
            if (g_overlayView->isVisible())
                g_overlayView->grabKeyboard();
        }
        g_overlayView->raise();
        g_overlayView->setProgressText(LoadingOverlay::statusLine());
    } else if (g_overlayView && !g_overlayView->isHidden()) {
        // The keyboard grab would otherwise outlive the overlay and keep keys from the page.
        g_overlayView->releaseKeyboard();
        g_overlayView->hide();
    }
}
} // namespace

void LoadingOverlay::show()
{
    ++g_overlayCount;
    syncOverlay();
}

void LoadingOverlay::hide()
{
    // An unmatched hide must not drive the count negative and hide a later show.
    if (g_overlayCount > 0)
        --g_overlayCount;
    // Cleared at the last hide only, so with two requests running the end of one leaves the text
    // in place for the other.
    if (g_overlayCount == 0) {
        g_overlayProgress.reset();
        g_overlayStatus.clear();
    }
    syncOverlay();
}

int LoadingOverlay::count()
{
    return g_overlayCount;
}

bool LoadingOverlay::isVisible()
{
    // isHidden() reflects the overlay's own show or hide, so this is true even while the host's
    // window is not on screen.
    return g_overlayCount > 0 && g_overlayView && !g_overlayView->isHidden();
}

void LoadingOverlay::setHost(QWidget *host)
{
    if (g_overlayHost == host)
        return;
    // A view belongs to its host and is not moved. Deleting it empties g_overlayView, so
    // syncOverlay() builds a new one in the new host if the count is above zero.
    delete g_overlayView.data();
    g_overlayHost = host;
    syncOverlay();
}

void LoadingOverlay::setProgress(std::optional<int> percent)
{
    g_overlayProgress = percent;
    syncOverlay();
}

std::optional<int> LoadingOverlay::progress()
{
    return g_overlayProgress;
}

QWidget *LoadingOverlay::overlayWidget()
{
    return g_overlayView.data();
}

void LoadingOverlay::setStatus(const QString &text)
{
    g_overlayStatus = text;
    syncOverlay();
}

QString LoadingOverlay::status()
{
    return g_overlayStatus;
}

QString LoadingOverlay::statusLine()
{
    const QString percent =
        g_overlayProgress ? QString::number(*g_overlayProgress) + QLatin1Char('%') : QString();
    // With one part missing the other stands alone without a space: "40%" or "Sending", against
    // "Sending 40%" for both.
    if (g_overlayStatus.isEmpty() || percent.isEmpty())
        return g_overlayStatus + percent;
    return g_overlayStatus + QLatin1Char(' ') + percent;
}
