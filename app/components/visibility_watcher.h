#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

// Reports the share of a widget that can be seen: its rect clipped by every ancestor and by its window, 0
// while it is hidden, its window is not exposed, or another page lies over its page on its navigator. A
// report goes out whenever the share changes (moves, resizes, showing and hiding along its ancestors,
// navigator changes, window exposure).
class VisibilityWatcher : public QObject {
    Q_OBJECT
public:
    explicit VisibilityWatcher(QWidget *watched);

    double visibleFraction() const { return m_fraction; }
    // Measures now and reports a change.
    void recompute();
    // The share as it is now, without reporting.
    static double measure(const QWidget *widget);

signals:
    void visibilityChanged(double fraction);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchChain();

    QPointer<QWidget> m_widget;
    QList<QPointer<QObject>> m_watching;
    double m_fraction = -1;
};
