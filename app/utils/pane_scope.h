#pragma once

#include <QSize>

class QWidget;

// A detail pane is a part of the window with a navigator of its own: what opens from inside it (pages,
// dialogs, sheets) stays inside it, and what asks for the screen's size lays out for the pane instead of
// the window. The desktop workspace marks its detail panes; foundation code asks here.
namespace pane_scope {

// Marks `pane` as a detail pane (nothing when null).
void markDetailPane(QWidget *pane);
// True when `context` is a marked pane or lies inside one. Only reads.
bool isInDetailPane(const QWidget *context);
// The nearest marked pane at or above `context`, or nullptr.
QWidget *detailPaneOf(const QWidget *context);

// The size a page at `context` should treat as the screen: the nearest detail pane's size, else the size
// of the window `context` lies in. Empty for a null context.
QSize screenSize(const QWidget *context);

} // namespace pane_scope
