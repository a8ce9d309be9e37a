#include "engine/plugin_registrar.h"

PluginRegistrar::PluginRegistrar(BinaryMessenger *messenger) : m_messenger(messenger) {}

PluginRegistrar::~PluginRegistrar() = default;

PluginRegistrar &PluginRegistrar::registrarFor(const QString &pluginName)
{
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
    if (service)
        m_services[std::type_index(type)] = std::move(service);
    else
        m_services.erase(std::type_index(type));
}

std::shared_ptr<void> PluginRegistrar::findService(const std::type_info &type) const
{
    const auto it = m_services.find(std::type_index(type));
    return it == m_services.end() ? nullptr : it->second;
}
