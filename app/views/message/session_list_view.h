#pragma once

#include <QPersistentModelIndex>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QString>

#include "app/components/list/paged_list_model.h"
#include "app/components/list/refresh_list_view.h"

class QLabel;
class SessionFilterModel;
class SessionRowDelegate;

// The conversation list of the messages tab: painted rows (SessionRowDelegate) over the filter model,
// with the list kit's pull-to-refresh, a centred "暂无会话" when no row is shown, sideways swipes that
// uncover a row's actions, and the context menu request of a right click.
//
// Sideways: a horizontal mouse drag moves the row's content with the pointer and lets go open (past half
// way) or closed; a touchpad's horizontal scroll does the same and settles when the fingers lift; a wheel
// turned sideways opens (towards the left) or closes a row at once.
//
// Reorders: while the list is scrolled away from the top, the first row on screen stays at its pixel when
// conversations move, arrive or leave above it; at the top, the top stays in view, so a conversation
// moving up shows.
//
// The page's announcement is the kit's leading widget; "暂无会话" stays below it.
class SessionListView : public RefreshListView {
    Q_OBJECT
public:
    explicit SessionListView(QWidget *parent = nullptr);

    void setSessionModel(SessionFilterModel *model);
    SessionFilterModel *sessionModel() const { return m_model; }
    SessionRowDelegate *rowDelegate() const { return m_delegate; }

    // The "暂无会话" text, shown while the model has no row.
    QLabel *emptyLabel() const { return m_empty; }
    void setEmptyText(const QString &text);

    // The row of this cache key opened or closed fully.
    void setRevealed(const QString &cacheKey, bool revealed);

signals:
    // A right click on a row, at this global position.
    void rowMenuRequested(const QString &cacheKey, const QPoint &globalPos);
    // A click on a region of a row (RowDelegate's names).
    void rowClicked(const QString &cacheKey, const QString &region);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;

private:
    enum class Swipe { none, horizontal, vertical };

    double actionsWidth() const;
    QString keyAt(const QPoint &viewportPos) const;
    void syncEmpty();
    QRect emptyArea() const;
    void captureAnchor();
    void restoreAnchor();

    SessionFilterModel *m_model = nullptr;
    SessionRowDelegate *m_delegate = nullptr;
    QLabel *m_empty = nullptr;

    Swipe m_swipe = Swipe::none;
    QPointF m_pressAt;
    QString m_swipeKey;
    double m_swipeStart = 0.0;
    // The touchpad gesture in progress.
    QString m_wheelKey;

    QPersistentModelIndex m_anchor;
    int m_anchorTop = 0;
    bool m_anchoring = false;
};
