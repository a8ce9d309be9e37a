/*
 * Keeps services by interface type in two maps, one for ready objects and one for factories. A
 * type is in at most one of them: each setter erases it from the other map, and a successful
 * lookup moves it from factory to object.
 */
#include "engine/plugin_registrar.h"

PluginRegistrar::PluginRegistrar(BinaryMessenger *messenger) : m_messenger(messenger) {}

PluginRegistrar::~PluginRegistrar() = default;

PluginRegistrar &PluginRegistrar::registrarFor(const QString &pluginName)
{
    // The same registrar is returned for every name; a repeated name keeps its first position.
    if (!m_pluginOrder.contains(pluginName))
        m_pluginOrder.append(pluginName);
    return *this;
}

void PluginRegistrar::registerPlugin(const QString &pluginName,
                                     const std::function<void(PluginRegistrar &)> &registerFunction)
{
    PluginRegistrar &registrar = registrarFor(pluginName);
    if (registerFunction)
        registerFunction(registrar);
}

void PluginRegistrar::setService(const std::type_info &type, std::shared_ptr<void> service)
{
    // Runs for a null service too, so unregistering also drops a factory that was never used.
    m_factories.erase(std::type_index(type));
    if (service)
        m_services[std::type_index(type)] = std::move(service);
    else
        m_services.erase(std::type_index(type));
}

void PluginRegistrar::setServiceFactory(const std::type_info &type, Factory make)
{
    // Drops an object made earlier, so the next lookup runs the new factory; callers holding the
    // old shared_ptr keep it alive.
    m_services.erase(std::type_index(type));
    if (make)
        m_factories[std::type_index(type)] = std::move(make);
    else
        m_factories.erase(std::type_index(type));
}

std::shared_ptr<void> PluginRegistrar::findService(const std::type_info &type) const
{
    const std::type_index key(type);
    if (const auto it = m_services.find(key); it != m_services.end())
        return it->second;
    const auto factory = m_factories.find(key);
    if (factory == m_factories.end())
        return nullptr;
    // Copied: the factory may register services itself, which changes the map.
    const Factory make = factory->second;
    std::shared_ptr<void> made = make();
    // A null result leaves the factory in place for the next lookup. Otherwise the made object
    // replaces whatever the factory itself registered under this type.
    if (made) {
        m_factories.erase(key);
        m_services[key] = made;
    }
    return made;
}
