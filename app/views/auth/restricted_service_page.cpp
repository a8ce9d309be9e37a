/*
 * Holds a spinner and the guarded page in one stacked layout and switches between them by the
 * gate's answer. The first show queues a single check for the next turn of the event loop; the
 * check waits for the gate and then either reveals the child or removes the whole route. Whether
 * this page is the current route is tested before asking and again after the wait.
 */
#include "app/views/auth/restricted_service_page.h"

#include <QPointer>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "app/components/spin_kit_circle.h"
#include "app/router/navigator.h"
#include "app/theme/theme_constants.h"
#include "app/utils/detached_task.h"
#include "app/views/my/set/youth_mode_service.h"

RestrictedServicePage::RestrictedServicePage(QString featureLabel, QWidget *child, QWidget *parent)
    : QWidget(parent), m_featureLabel(std::move(featureLabel)), m_child(child)
{
    setObjectName(QStringLiteral("RestrictedServicePage"));
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);

    auto *waiting = new QWidget(this);
    waiting->setObjectName(QStringLiteral("restrictedServiceSpinner"));
    auto *waitingLayout = new QVBoxLayout(waiting);
    waitingLayout->addWidget(new SpinKitCircle(theme_constants::accentColor, 36, 1200, waiting), 0,
                             Qt::AlignCenter);
    m_stack->addWidget(waiting);
    // Adding the child to the layout reparents it to this page. It may be null, in which case the
    // spinner is the only entry.
    if (m_child)
        m_stack->addWidget(m_child);
    m_stack->setCurrentIndex(0);
}

void RestrictedServicePage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_checkScheduled)
        return;
    // Set before the timer is started, so that hiding and showing the page again queues no second
    // check.
    m_checkScheduled = true;
    // After the first frame: the page is laid out and painted with its spinner before the gate is asked.
    QTimer::singleShot(0, this,
                       [this] { startDetached(_checkAccess(), "RestrictedServicePage::_checkAccess"); });
}

// Climbs from this page to the ancestor that is a direct child of the navigator. If the page sits
// in a container that was pushed, the container is returned; pushed itself, the page is. Null when
// no navigator holds it.
QWidget *RestrictedServicePage::routeWidget() const
{
    Navigator *nav = Navigator::maybeOf(const_cast<RestrictedServicePage *>(this));
    if (!nav)
        return nullptr;
    QWidget *w = const_cast<RestrictedServicePage *>(this);
    while (w && w->parentWidget() != nav)
        w = w->parentWidget();
    return w;
}

bool RestrictedServicePage::isCurrentRoute() const
{
    Navigator *nav = Navigator::maybeOf(const_cast<RestrictedServicePage *>(this));
    QWidget *route = routeWidget();
    if (!nav || !route || !nav->topWidget())
        return false;
    return nav->hostOf(nav->topWidget()) == route;
}

QCoro::Task<void> RestrictedServicePage::_checkAccess()
{
    QPointer<RestrictedServicePage> self(this);
    if (!isCurrentRoute())
        co_return;
    auto answer = YouthModeService::instance().allowFeature(this, m_featureLabel); // docs/coroutines.md
    const bool allowed = co_await std::move(answer);
    // The user may have left or opened another route during the wait; the late answer is then
    // dropped without a signal.
    if (!self || !self->isCurrentRoute())
        co_return;
    if (allowed) {
        // Set before the signal, so a slot that calls isAllowed() sees the new state.
        self->m_allowed = true;
        if (self->m_child)
            self->m_stack->setCurrentWidget(self->m_child);
        emit self->accessChecked(true);
        co_return;
    }
    emit self->accessChecked(false);
    // A slot connected to the signal may have destroyed the page, so `self` is tested again before
    // it is used.
    if (!self)
        co_return;
    Navigator *nav = Navigator::maybeOf(self);
    // The entry is removed, not this widget, because the navigator may know only the page around
    // it.
    nav->removeRoute(self->routeWidget());
}
