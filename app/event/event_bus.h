#pragma once

#include <QObject>
#include <QPointer>

#include <any>
#include <functional>
#include <map>
#include <typeindex>
#include <vector>

// The app-wide broadcast bus for cross-feature notices. Events are typed (any copyable struct); delivery
// is queued: `fire` returns at once and each listener gets the event on a later turn of the event loop,
// on the bus's thread (the UI thread). A listener receives the events fired while it is subscribed and
// still subscribed at delivery.
class EventBus : public QObject {
    Q_OBJECT
public:
    using SubscriptionId = quint64;

    explicit EventBus(QObject *parent = nullptr) : QObject(parent) {}

    // Subscribes `handler` to events of type E. The subscription ends with cancel(), or when `context`
    // (if given) is destroyed.
    template <class E> SubscriptionId on(QObject *context, std::function<void(const E &)> handler)
    {
        return addListener(
            std::type_index(typeid(E)), context,
            [handler = std::move(handler)](const std::any &event) { handler(*std::any_cast<E>(&event)); });
    }
    template <class E, class Handler> SubscriptionId on(QObject *context, Handler &&handler)
    {
        return on<E>(context, std::function<void(const E &)>(std::forward<Handler>(handler)));
    }

    void cancel(SubscriptionId id);

    template <class E> void fire(E event) { post(std::type_index(typeid(E)), std::any(std::move(event))); }

    int listenerCount() const { return static_cast<int>(m_listeners.size()); }

private:
    struct Listener {
        std::type_index type;
        QPointer<QObject> context;
        bool hasContext = false;
        std::function<void(const std::any &)> deliver;
    };

    SubscriptionId addListener(std::type_index type, QObject *context,
                               std::function<void(const std::any &)> deliver);
    void post(std::type_index type, std::any event);

    SubscriptionId m_nextId = 1;
    std::map<SubscriptionId, Listener> m_listeners;
};
