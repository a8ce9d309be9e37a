/*
 * Marks a pane with a dynamic property on the widget itself and answers queries by walking up the
 * parents, so no separate list of panes has to be kept in step.
 */
#include "app/utils/pane_scope.h"

#include <QWidget>

namespace {
constexpr const char *kDetailPaneProperty = "desktopWorkspaceDetailPane";
}

namespace pane_scope {

void markDetailPane(QWidget *pane)
{
    if (pane)
        pane->setProperty(kDetailPaneProperty, true);
}

QWidget *detailPaneOf(const QWidget *context)
{
    for (const QWidget *w = context; w; w = w->parentWidget()) {
        // An unmarked widget yields an invalid QVariant, which toBool() turns into false.
        if (w->property(kDetailPaneProperty).toBool())
            return const_cast<QWidget *>(w);
    }
    return nullptr;
}

bool isInDetailPane(const QWidget *context)
{
    return detailPaneOf(context) != nullptr;
}

QSize screenSize(const QWidget *context)
{
    if (!context)
        return QSize(0, 0);
    if (const QWidget *pane = detailPaneOf(context))
        return pane->size();
    return context->window()->size();
}

} // namespace pane_scope
