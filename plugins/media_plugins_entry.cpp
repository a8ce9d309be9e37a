#include "plugins/media_plugins_entry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtGlobal>

#include <dlfcn.h>

#include "engine/plugin_registrar.h"
#include "plugins/audio_playback_plugin.h"
#include "plugins/audio_recording_plugin.h"
#include "plugins/media_room_plugin.h"
#include "plugins/permissions_plugin.h"
#include "plugins/video_playback_plugin.h"

namespace {

// The folder this module was loaded from: the media client's binary sits in livekit/ beside it, wherever the
// program was installed or a test put a copy of the module.
QString moduleFolder()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&moduleFolder), &info) == 0 || info.dli_fname == nullptr)
        return {};
    return QFileInfo(QFile::decodeName(info.dli_fname)).absolutePath();
}

} // namespace

extern "C" Q_DECL_EXPORT void telvi_media_plugins_register(PluginRegistrar *registrar)
{
    if (!registrar)
        return;
    AudioPlaybackPlugin::registerWith(*registrar);
    PermissionsPlugin::registerWith(*registrar);
    AudioRecordingPlugin::registerWith(*registrar);
    RegisterVideoPluginsWith(*registrar);
    MediaRoomPlugin::registerWith(*registrar, QDir(moduleFolder()).filePath(QStringLiteral("livekit")));
}
