/*
 * Chooses which media service makes a room and explains when none can run. Both create and
 * unavailableReason look the service up afresh on each call, so a service registered later is
 * picked up, and both fall back to a placeholder when the lookup gives null.
 */
#include "app/views/meeting/media_room_factory.h"

#include "app/desktop/desktop_diagnostics.h"
#include "app/utils/app_state.h"
#include "engine/plugin_registrar.h"
#include "engine/services/media_room_service.h"
#include "l10n/s.h"

namespace media_room_factory {

namespace {

// Overrides just the availability answers; createRoom is inherited from MediaRoomService.
class NoMediaRoomService : public MediaRoomService {
public:
    bool available() const override { return false; }
    QString unavailableReason() const override { return S::current()->call_desktop_unsupported(); }
};

std::shared_ptr<MediaRoomService> registeredService()
{
    PluginRegistrar *registrar = app_state::pluginRegistrar();
    return registrar ? registrar->service<MediaRoomService>() : nullptr;
}

} // namespace

std::unique_ptr<MediaRoom> create(const MediaRoom::RoomOptions &options)
{
    if (const std::shared_ptr<MediaRoomService> service = registeredService())
        return service->createRoom(options);
    // The placeholder lives for this call only, while the room it makes outlives it.
    NoMediaRoomService none;
    return none.createRoom(options);
}

QString unavailableReason()
{
    const std::shared_ptr<MediaRoomService> service = registeredService();
    if (!service)
        return NoMediaRoomService().unavailableReason();
    return service->available() ? QString() : service->unavailableReason();
}

QString errorType(std::exception_ptr error)
{
    try {
        // Rethrowing is the way to look inside an exception_ptr. The pointer must not be null, as
        // rethrowing a null one is undefined.
        std::rethrow_exception(error);
    } catch (const MediaRoomError &roomError) {
        return roomError.typeName();
    } catch (...) {
        return DesktopDiagnostics::exceptionTypeName(error);
    }
}

} // namespace media_room_factory
