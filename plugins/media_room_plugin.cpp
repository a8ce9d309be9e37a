#include "plugins/media_room_plugin.h"

#include "engine/plugin_registrar.h"

void MediaRoomPlugin::registerWith(PluginRegistrar &registrar)
{
    registrar.registerService<MediaRoomService>(std::make_shared<MediaRoomPlugin>());
}

QString MediaRoomPlugin::unavailableReason() const
{
    return QStringLiteral("桌面端暂不支持音视频通话");
}
