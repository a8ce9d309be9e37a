/*
 * Registers each plugin with the registrar obtained for its own name. The media plugins receive
 * the same MediaPluginModule, whose shared pointer their service factories capture, so it outlives
 * this call and its library is loaded at most once however many of its services are looked up.
 */
#include "runner/register_plugins.h"

#include <memory>

#include "engine/plugin_registrar.h"
#include "plugins/connectivity_plugin.h"
#include "plugins/file_selection_plugin.h"
#include "plugins/geolocation_plugin.h"
#include "plugins/plugin_names.h"
#include "plugins/url_launcher_plugin.h"
#include "plugins/webrtc_media_plugin.h"
#include "runner/media_plugin_module.h"

void RegisterPlugins(PluginRegistrar &engine)
{
    // Creating the module object only stores the default path; nothing is loaded here.
    RegisterPlugins(engine, std::make_shared<MediaPluginModule>());
}

// Takes the module from the caller, which can thus choose another path or keep a reference to
// query isLoaded() and errorString() later.
void RegisterPlugins(PluginRegistrar &engine, const std::shared_ptr<MediaPluginModule> &media)
{
    const auto name = [](const char *pluginName) { return QString::fromLatin1(pluginName); };
    RegisterAudioPlaybackPlugin(engine.registrarFor(name(plugin_names::kAudioPlayback)), media);
    ConnectivityPlugin::registerWith(engine.registrarFor(name(plugin_names::kConnectivity)));
    FileSelectionPlugin::registerWith(engine.registrarFor(name(plugin_names::kFileSelection)));
    WebRtcMediaPlugin::registerWith(engine.registrarFor(name(plugin_names::kWebRtcMedia)));
    GeolocationPlugin::registerWith(engine.registrarFor(name(plugin_names::kGeolocation)));
    RegisterMediaRoomPlugin(engine.registrarFor(name(plugin_names::kMediaRoom)), media);
    RegisterPermissionsPlugin(engine.registrarFor(name(plugin_names::kPermissions)), media);
    RegisterAudioRecordingPlugin(engine.registrarFor(name(plugin_names::kAudioRecording)), media);
    UrlLauncherPlugin::registerWith(engine.registrarFor(name(plugin_names::kUrlLauncher)));
    RegisterVideoPlugins(engine.registrarFor(name(plugin_names::kVideo)), media);
}
