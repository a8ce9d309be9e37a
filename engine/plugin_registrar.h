#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <typeindex>
#include <typeinfo>

#include "engine/engine_export.h"

class BinaryMessenger;

// Where the host registers its platform plugins (in a fixed order) and where the app looks up the platform
// services they provide, by interface type. Tests register fakes the same way.
class ENGINE_EXPORT PluginRegistrar {
public:
    explicit PluginRegistrar(BinaryMessenger *messenger = nullptr);
    ~PluginRegistrar();
    PluginRegistrar(const PluginRegistrar &) = delete;
    PluginRegistrar &operator=(const PluginRegistrar &) = delete;

    BinaryMessenger *messenger() const { return m_messenger; }

    // The registrar a plugin registers itself with; records the plugin's name in registration order the first
    // time it is asked for.
    PluginRegistrar &registrarFor(const QString &pluginName);
    // Convenience: registrarFor(name), then run the plugin's registration function with it.
    void registerPlugin(const QString &pluginName,
                        const std::function<void(PluginRegistrar &)> &registerFunction);
    // Plugin names in the order they were registered.
    QStringList registeredPlugins() const { return m_pluginOrder; }

    // Registers (or replaces) the service implementing `Interface`.
    template <typename Interface> void registerService(std::shared_ptr<Interface> service)
    {
        setService(typeid(Interface), std::static_pointer_cast<void>(std::move(service)));
    }
    // Registers a service the registrar does not own; the caller keeps it alive while registered.
    template <typename Interface> void registerService(Interface *service)
    {
        registerService<Interface>(std::shared_ptr<Interface>(service, [](Interface *) {}));
    }
    // Registers (or replaces) a service made when it is first looked up, for a plugin whose libraries the
    // start of the program should not pay for. A factory that gives nullptr (the plugin cannot be loaded)
    // leaves the service unregistered and is asked again at the next lookup.
    template <typename Interface>
    void registerServiceFactory(std::function<std::shared_ptr<Interface>()> make)
    {
        setServiceFactory(typeid(Interface), [make = std::move(make)]() -> std::shared_ptr<void> {
            return std::static_pointer_cast<void>(make());
        });
    }
    template <typename Interface> void unregisterService() { setService(typeid(Interface), nullptr); }
    // The registered service, or nullptr when no plugin provides it.
    template <typename Interface> std::shared_ptr<Interface> service() const
    {
        return std::static_pointer_cast<Interface>(findService(typeid(Interface)));
    }

private:
    using Factory = std::function<std::shared_ptr<void>()>;

    void setService(const std::type_info &type, std::shared_ptr<void> service);
    void setServiceFactory(const std::type_info &type, Factory make);
    std::shared_ptr<void> findService(const std::type_info &type) const;

    BinaryMessenger *m_messenger = nullptr;
    QStringList m_pluginOrder;
    // A lookup makes a service from its factory and keeps it, so both change in a const lookup.
    mutable std::map<std::type_index, std::shared_ptr<void>> m_services;
    mutable std::map<std::type_index, Factory> m_factories;
};
