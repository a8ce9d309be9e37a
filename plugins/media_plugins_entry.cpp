#include "plugins/media_plugins_entry.h"

#include <QtGlobal>

#include "engine/plugin_registrar.h"
#include "plugins/audio_playback_plugin.h"
#include "plugins/audio_recording_plugin.h"
#include "plugins/permissions_plugin.h"
#include "plugins/video_playback_plugin.h"

extern "C" Q_DECL_EXPORT void telvi_media_plugins_register(PluginRegistrar *registrar)
{
    if (!registrar)
        return;
    AudioPlaybackPlugin::registerWith(*registrar);
    PermissionsPlugin::registerWith(*registrar);
    AudioRecordingPlugin::registerWith(*registrar);
    RegisterVideoPluginsWith(*registrar);
}
