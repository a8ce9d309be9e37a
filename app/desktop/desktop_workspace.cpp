#include "app/desktop/desktop_workspace.h"

#include <QWidget>

namespace {
constexpr const char *kDetailPaneProperty = "desktopWorkspaceDetailPane";
}

namespace desktop_workspace {

void markDetailPane(QWidget *pane)
{
    if (pane)
        pane->setProperty(kDetailPaneProperty, true);
}

bool isDesktopDetailContext(const QWidget *context)
{
    for (const QWidget *w = context; w; w = w->parentWidget()) {
        if (w->property(kDetailPaneProperty).toBool())
            return true;
    }
    return false;
}

} // namespace desktop_workspace
