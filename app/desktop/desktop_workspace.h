#pragma once

class QWidget;

// The two-pane desktop workspace: the detail pane marks its subtree so that dialogs opened from inside it
// cover that pane only.
namespace desktop_workspace {

// Width of a workspace's list pane in a content area `width` wide: 30 % of it, kept within 278..380.
int desktopWorkspaceListWidth(int width);

// Marks `pane` as the detail pane of a two-pane workspace (its own navigator lies inside it).
void markDetailPane(QWidget *pane);
// True when `context` lies inside a marked detail pane. No side effect.
bool isDesktopDetailContext(const QWidget *context);

} // namespace desktop_workspace
