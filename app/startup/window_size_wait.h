#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

// Completes once the window of `widget` reports a non-empty size; fails when the widget goes away first.
QCoro::Task<void> waitForWindowSize(QPointer<QWidget> widget);

// Reports every resize and the end of a watched window (used by waitForWindowSize).
class WindowSizeWatcher : public QObject {
    Q_OBJECT
public:
    explicit WindowSizeWatcher(QWidget *window);

signals:
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
