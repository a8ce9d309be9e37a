#pragma once

// What a step costs the GUI thread, for the benchmarks that compare a list or a pager with a plain one: its
// processor time (on a shared machine the wall clock mostly measures how long other processes held the
// processor) and the paints a widget got (both sides of a comparison must really paint, and alike).

#include <QEvent>
#include <QObject>

#include <ctime>

namespace bench_cost {

// This thread's processor time, in milliseconds.
inline double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Counts the paint events of the widgets it is installed on.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace bench_cost
