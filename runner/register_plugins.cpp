#include "runner/register_plugins.h"

#include "engine/plugin_registrar.h"
#include "plugins/audio_playback_plugin.h"
#include "plugins/audio_recording_plugin.h"
#include "plugins/connectivity_plugin.h"
#include "plugins/file_selection_plugin.h"
#include "plugins/geolocation_plugin.h"
#include "plugins/media_room_plugin.h"
#include "plugins/permissions_plugin.h"
#include "plugins/plugin_names.h"
#include "plugins/url_launcher_plugin.h"
#include "plugins/webrtc_media_plugin.h"

void RegisterPlugins(PluginRegistrar &engine)
{
    struct Entry {
        const char *name;
        void (*registerWith)(PluginRegistrar &);
    };
    static constexpr Entry kPlugins[] = {
        {plugin_names::kAudioPlayback, &AudioPlaybackPlugin::registerWith},
        {plugin_names::kConnectivity, &ConnectivityPlugin::registerWith},
        {plugin_names::kFileSelection, &FileSelectionPlugin::registerWith},
        {plugin_names::kWebRtcMedia, &WebRtcMediaPlugin::registerWith},
        {plugin_names::kGeolocation, &GeolocationPlugin::registerWith},
        {plugin_names::kMediaRoom, &MediaRoomPlugin::registerWith},
        {plugin_names::kPermissions, &PermissionsPlugin::registerWith},
        {plugin_names::kAudioRecording, &AudioRecordingPlugin::registerWith},
        {plugin_names::kUrlLauncher, &UrlLauncherPlugin::registerWith},
    };
    for (const Entry &plugin : kPlugins)
        plugin.registerWith(engine.registrarFor(QString::fromLatin1(plugin.name)));
}
