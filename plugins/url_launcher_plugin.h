#pragma once

#include "engine/services/url_launcher_service.h"

class PluginRegistrar;

// Links, mail addresses and files opened with the desktop's handlers.
class UrlLauncherPlugin : public UrlLauncherService {
public:
    static void registerWith(PluginRegistrar &registrar);

    bool canLaunch(const QUrl &url) const override;
    QCoro::Task<bool> launch(const QUrl &url) override;
};
