#include "app/desktop/desktop_workspace.h"

#include <QWidget>

#include <algorithm>

namespace {
constexpr const char *kDetailPaneProperty = "desktopWorkspaceDetailPane";
}

namespace desktop_workspace {

int desktopWorkspaceListWidth(int width)
{
    return std::clamp(static_cast<int>(width * 0.3), 278, 380);
}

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
