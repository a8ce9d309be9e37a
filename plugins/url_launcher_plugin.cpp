/*
 * Hands a URL to QDesktopServices once it is valid and names a scheme; "page.html" has none, so
 * launch answers false without asking the desktop.
 */
#include "plugins/url_launcher_plugin.h"

#include "engine/plugin_registrar.h"

#include <QDesktopServices>

void UrlLauncherPlugin::registerWith(PluginRegistrar &registrar)
{
    registrar.registerService<UrlLauncherService>(std::make_shared<UrlLauncherPlugin>());
}

bool UrlLauncherPlugin::canLaunch(const QUrl &url) const
{
    return url.isValid() && !url.scheme().isEmpty();
}

QCoro::Task<bool> UrlLauncherPlugin::launch(const QUrl &url)
{
    if (!canLaunch(url))
        co_return false;
    co_return QDesktopServices::openUrl(url);
}
