#pragma once

#include <QPoint>
#include <QWidget>

#include <functional>

class QAbstractScrollArea;
class QScrollBar;

// Desktop scrolling around a scrollable view: the mouse drags the content like a finger would, and one
// scrollbar at the right edge, bound to the view, stays shown and can be dragged whenever there is
// something to scroll. The view's own scrollbars are turned off.
class DesktopScrollRegion : public QWidget {
    Q_OBJECT
public:
    // Builds the scrollable view; `controller` is the region's scrollbar, which the view follows (and the
    // builder may move to scroll programmatically).
    using Builder = std::function<QAbstractScrollArea *(QWidget *context, QScrollBar *controller)>;

    explicit DesktopScrollRegion(Builder builder, QWidget *parent = nullptr);

    QAbstractScrollArea *view() const { return m_view; }
    QScrollBar *scrollBar() const { return m_bar; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void syncFromView();
    void layoutBar();

    QAbstractScrollArea *m_view = nullptr;
    QScrollBar *m_bar = nullptr;
    // Mouse drag state.
    bool m_pressed = false;
    bool m_dragging = false;
    QPoint m_pressPos;
    QPoint m_lastPos;
};
