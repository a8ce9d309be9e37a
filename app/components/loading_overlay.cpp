#include "app/components/loading_overlay.h"

#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include "app/components/loading_overlay_view.h"
#include "engine/process_state.h"

namespace {
int g_count = 0;
QPointer<QWidget> g_host;
QPointer<LoadingOverlayView> g_view;

const bool kReset = process_state::registerReset("LoadingOverlay", [] {
    g_count = 0;
    delete g_view.data();
    g_host = nullptr;
});

void syncOverlay()
{
    if (g_count > 0 && g_host) {
        if (!g_view) {
            g_view = new LoadingOverlayView(g_host);
            g_view->setGeometry(g_host->rect());
        }
        g_view->setGeometry(g_host->rect());
        if (g_view->isHidden()) {
            g_view->show();
            // Keys must not reach the page under a running request either.
            if (g_view->isVisible())
                g_view->grabKeyboard();
        }
        g_view->raise();
    } else if (g_view && !g_view->isHidden()) {
        g_view->releaseKeyboard();
        g_view->hide();
    }
}
} // namespace

void LoadingOverlay::show()
{
    ++g_count;
    syncOverlay();
}

void LoadingOverlay::hide()
{
    // An unmatched hide must not drive the count negative and hide a later show.
    if (g_count > 0)
        --g_count;
    syncOverlay();
}

int LoadingOverlay::count()
{
    return g_count;
}

bool LoadingOverlay::isVisible()
{
    return g_count > 0 && g_view && !g_view->isHidden();
}

void LoadingOverlay::setHost(QWidget *host)
{
    if (g_host == host)
        return;
    delete g_view.data();
    g_host = host;
    syncOverlay();
}

QWidget *LoadingOverlay::overlayWidget()
{
    return g_view.data();
}
