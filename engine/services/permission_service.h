#pragma once

#include <qcoro/qcorotask.h>

// Run-time permissions by kind. On platforms without a permission model the service answers "granted" for
// what the platform allows. Only Granted counts as access.
class PermissionService {
public:
    enum class Kind { Camera, Microphone, Storage, Location, Overlay };
    enum class Status {
        Granted,
        Denied,            // may be asked again
        PermanentlyDenied, // asking again shows nothing; only the system settings can change it
        Restricted,        // the platform or a policy forbids it
        Limited,           // part of it is allowed (a selection of the photos); not access
        Provisional,       // allowed quietly for now (notifications without alerts); not access
    };

    virtual ~PermissionService() = default;

    virtual QCoro::Task<Status> check(Kind kind) = 0;
    // Asks the user when the platform allows asking; otherwise reports the current status.
    virtual QCoro::Task<Status> request(Kind kind) = 0;
    // Opens the system page where the user can change permissions; false when there is none.
    virtual bool openSettings() = 0;
};
