/*
 * Answers permission questions from the devices Qt lists at that moment, caching nothing. Both
 * check and request take their answer from statusFor without awaiting anything, so a camera
 * plugged in later changes the next answer.
 */
#include "plugins/permissions_plugin.h"

#include "engine/plugin_registrar.h"

#include <QAudioDevice>
#include <QCameraDevice>
#include <QMediaDevices>

void PermissionsPlugin::registerWith(PluginRegistrar &registrar)
{
    registrar.registerService<PermissionService>(std::make_shared<PermissionsPlugin>());
}

PermissionService::Status PermissionsPlugin::statusFor(Kind kind)
{
    switch (kind) {
    case Kind::Camera:
        return QMediaDevices::videoInputs().isEmpty() ? Status::Restricted : Status::Granted;
    case Kind::Microphone:
        return QMediaDevices::audioInputs().isEmpty() ? Status::Restricted : Status::Granted;
    case Kind::Storage:
    case Kind::Location:
    case Kind::Overlay:
        return Status::Granted;
    }
    // Reached only by a value outside the listed kinds, which is not granted.
    return Status::Restricted;
}

QCoro::Task<PermissionService::Status> PermissionsPlugin::check(Kind kind)
{
    co_return statusFor(kind);
}

QCoro::Task<PermissionService::Status> PermissionsPlugin::request(Kind kind)
{
    co_return statusFor(kind);
}
