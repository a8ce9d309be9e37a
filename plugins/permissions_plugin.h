#pragma once

#include "engine/services/permission_service.h"

class PluginRegistrar;

// This desktop has no run-time permission prompts: a kind is granted when the machine has what it needs
// (a camera, a microphone) and restricted when it does not. It never answers limited or provisional (no
// partial or quiet grants exist here), nor denied (there is nobody to ask).
class PermissionsPlugin : public PermissionService {
public:
    static void registerWith(PluginRegistrar &registrar);

    QCoro::Task<Status> check(Kind kind) override;
    QCoro::Task<Status> request(Kind kind) override;
    bool openSettings() override { return false; }

    static Status statusFor(Kind kind);
};
