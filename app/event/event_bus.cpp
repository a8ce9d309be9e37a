/*
 * Keeps subscriptions in a map by id and delivers in two steps: post() notes the matching ids, and
 * a queued call looks each one up again before running its handler. Holding ids instead of
 * iterators lets handlers subscribe or cancel during delivery.
 */
#include "app/event/event_bus.h"

#include <QMetaObject>

EventBus::SubscriptionId EventBus::addListener(std::type_index type, QObject *context,
                                               std::function<void(const std::any &)> deliver)
{
    const SubscriptionId id = m_nextId++;
    m_listeners.emplace(id, Listener{type, context, context != nullptr, std::move(deliver)});
    if (context)
        connect(context, &QObject::destroyed, this, [this, id] { cancel(id); });
    return id;
}

void EventBus::cancel(SubscriptionId id)
{
    m_listeners.erase(id);
}

void EventBus::post(std::type_index type, std::any event)
{
    // Who receives is decided when the event is fired; a listener cancelled before delivery is skipped.
    std::vector<SubscriptionId> receivers;
    // Ids only rise and the map is sorted by them, so listeners are served in the order they
    // subscribed.
    for (const auto &[id, listener] : m_listeners) {
        if (listener.type == type)
            receivers.push_back(id);
    }
    if (receivers.empty())
        return;
    QMetaObject::invokeMethod(
        this,
        [this, receivers = std::move(receivers), event = std::move(event)] {
            for (SubscriptionId id : receivers) {
                auto it = m_listeners.find(id);
                if (it == m_listeners.end())
                    continue;
                // A null pointer alone could also mean a subscription made without a context;
                // hasContext tells the two apart.
                if (it->second.hasContext && !it->second.context) {
                    m_listeners.erase(it);
                    continue;
                }
                // Copy: the handler may cancel its own subscription while it runs.
                auto deliver = it->second.deliver;
                deliver(event);
            }
        },
        Qt::QueuedConnection);
}
