#pragma once

#include <QWidget>

// The two-pane desktop workspace: the detail pane marks its subtree so that dialogs opened from inside it
// cover that pane only.
namespace desktop_workspace {

// From this workspace width on, the list and the detail pane show side by side.
inline constexpr int kTwoPaneMinWidth = 710;

// Width of a workspace's list pane in a content area `width` wide: 30 % of it, kept within 278..380.
int desktopWorkspaceListWidth(int width);

// Marks `pane` as the detail pane of a two-pane workspace (its own navigator lies inside it).
void markDetailPane(QWidget *pane);
// True when `context` lies inside a marked detail pane. No side effect.
bool isDesktopDetailContext(const QWidget *context);
// Whether what `context` opens (dialogs, sheets, routes) belongs on the root navigator: everywhere except
// inside a detail pane, where it stays on the pane's navigator.
inline bool useRootNavigator(const QWidget *context)
{
    return !isDesktopDetailContext(context);
}

} // namespace desktop_workspace

// A list pane and a detail pane. Wide enough (710 and more), both show: the list at the left with its
// width from desktopWorkspaceListWidth, a 1-wide divider, the detail pane in the rest. Narrower, one pane
// fills the workspace: the detail pane while `showDetail`, else the list. The pane not shown stays alive
// (its state survives the window crossing 710) but is hidden, so keyboard focus never reaches it.
// The owner decides what the detail pane shows and flips `showDetail` with it.
class DesktopWorkspace : public QWidget {
    Q_OBJECT
public:
    DesktopWorkspace(QWidget *list, QWidget *detail, bool showDetail, QWidget *parent = nullptr);

    void setShowDetail(bool showDetail);
    bool showDetail() const { return m_showDetail; }
    bool isTwoPane() const;

    // The pane frames ("workspace-list", "workspace-detail") and the divider ("workspace-divider").
    QWidget *listPane() const { return m_listPane; }
    QWidget *detailPane() const { return m_detailPane; }
    QWidget *divider() const { return m_divider; }
    QWidget *list() const { return m_list; }
    QWidget *detail() const { return m_detail; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void relayout();

    QWidget *m_listPane = nullptr;
    QWidget *m_detailPane = nullptr;
    QWidget *m_divider = nullptr;
    QWidget *m_list = nullptr;
    QWidget *m_detail = nullptr;
    bool m_showDetail = false;
};
