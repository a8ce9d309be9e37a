#pragma once

class PluginRegistrar;

// Peer connections and media capture. No WebRTC stack ships with this build: the plugin takes its place in
// the registration order and provides no service, so a lookup finds nothing and callers fall back to the
// media room's "unavailable" answer.
class WebRtcMediaPlugin {
public:
    static void registerWith(PluginRegistrar &registrar);
    static bool available() { return false; }
};
