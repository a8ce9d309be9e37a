#pragma once

#include <QString>

#include <stdexcept>

#include <qcoro/qcorotask.h>

// The installation's device code: a random version-4 UUID made on first need and kept in the
// preferences for the life of the installation.
class DesktopDeviceCode {
public:
    static inline const char kPreferenceKey[] = "desktop_installation_device_code";

    // The code; concurrent first calls share one creation. Fails (DeviceCodeError) only when a new
    // code cannot be stored.
    static QCoro::Task<QString> get();
};

class DeviceCodeError : public std::runtime_error {
public:
    DeviceCodeError() : std::runtime_error("Could not persist desktop device code") {}
};
