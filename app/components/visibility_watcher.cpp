/*
 * Works out which share of a widget is on screen and reports changes of it. An event filter sits
 * on the widget, its ancestors and the native window; a relevant event there, or a navigator
 * signal, leads to recompute(), which measures afresh and compares with the last share. Where the
 * parent chain or native window may have changed, watchChain() rebuilds the filters before
 * measuring.
 */
#include "app/components/visibility_watcher.h"

#include <QEvent>
#include <QWindow>

#include "app/router/navigator.h"

VisibilityWatcher::VisibilityWatcher(QWidget *watched) : QObject(watched), m_widget(watched)
{
    watchChain();
    // The starting share is stored without a signal; callers read it through visibleFraction().
    m_fraction = measure(watched);
}

double VisibilityWatcher::measure(const QWidget *widget)
{
    if (!widget || !widget->isVisible() || widget->width() <= 0 || widget->height() <= 0)
        return 0;
    const QWidget *window = widget->window();
    if (const QWindow *handle = window->windowHandle(); !handle || !handle->isExposed())
        return 0;
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        // Here w is a navigator's direct child on the way up from the widget. If the top page is
        // neither w nor an ancestor of the widget, another page covers it.
        if (const auto *navigator = qobject_cast<const Navigator *>(w->parentWidget())) {
            const QWidget *top = navigator->topPage();
            if (top && top != w && !top->isAncestorOf(widget))
                return 0;
        }
    }
    // The widget's rect in window coordinates, cut down by each ancestor's rect on the way up.
    QRect visible(widget->mapTo(window, QPoint(0, 0)), widget->size());
    for (const QWidget *w = widget->parentWidget(); w; w = w->parentWidget())
        visible &= QRect(w->mapTo(window, QPoint(0, 0)), w->size());
    if (visible.isEmpty())
        return 0;
    // A 200x100 widget with its lower 50 pixel rows cut off gives 10000 / 20000 = 0.5.
    return double(visible.width()) * visible.height() / (double(widget->width()) * widget->height());
}

void VisibilityWatcher::recompute()
{
    const double fraction = measure(m_widget);
    if (fraction == m_fraction)
        return;
    m_fraction = fraction;
    emit visibilityChanged(fraction);
}

void VisibilityWatcher::watchChain()
{
    // Old filters and connections go first: former ancestors would still report, and a navigator
    // that stays in the chain would be connected twice.
    for (const QPointer<QObject> &object : std::as_const(m_watching)) {
        if (object) {
            object->removeEventFilter(this);
            disconnect(object, nullptr, this, nullptr);
        }
    }
    m_watching.clear();
    for (QWidget *w = m_widget; w; w = w->parentWidget()) {
        w->installEventFilter(this);
        m_watching << w;
        if (auto *navigator = qobject_cast<Navigator *>(w)) {
            connect(navigator, &Navigator::stackChanged, this, &VisibilityWatcher::recompute);
            connect(navigator, &Navigator::pageRemoved, this, &VisibilityWatcher::recompute);
        }
        // The native window may not exist yet when the watcher is made; Show and WinIdChange run
        // this again to pick it up.
        if (w->isWindow() && w->windowHandle()) {
            w->windowHandle()->installEventFilter(this);
            m_watching << w->windowHandle();
        }
    }
}

bool VisibilityWatcher::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
    case QEvent::WinIdChange:
    case QEvent::Show:
        watchChain();
        recompute();
        break;
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Expose:
    case QEvent::WindowStateChange:
        recompute();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
