#include "plugins/webrtc_media_plugin.h"

#include "engine/plugin_registrar.h"

void WebRtcMediaPlugin::registerWith(PluginRegistrar &) {}
