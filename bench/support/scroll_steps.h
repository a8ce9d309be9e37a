#pragma once

// Showing a list offscreen and scrolling it through, for the benchmarks that time each scroll step.

#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace bench_scroll {

// Waits (at most 5 s) until the widget's window is exposed, so paints reach it.
inline void waitExposed(QWidget *widget)
{
    QElapsedTimer bound;
    bound.start();
    while (!(widget->windowHandle() && widget->windowHandle()->isExposed()) && bound.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
}

// From the top to the end a viewport per step, one synchronous paint each; the slowest step's wall time
// raises `*worstMs`.
inline void scrollToEnd(QAbstractScrollArea &view, double *worstMs)
{
    QScrollBar *bar = view.verticalScrollBar();
    bar->setValue(0);
    view.viewport()->repaint();
    QElapsedTimer step;
    while (bar->value() < bar->maximum()) {
        step.start();
        bar->setValue(bar->value() + view.viewport()->height());
        view.viewport()->repaint();
        *worstMs = std::max(*worstMs, step.nsecsElapsed() / 1e6);
    }
}

} // namespace bench_scroll
