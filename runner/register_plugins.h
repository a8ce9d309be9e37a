#pragma once

class PluginRegistrar;

// Registers the host's nine native plugins with the engine, in their fixed order: audio playback, network
// connectivity, file selection, WebRTC media, geolocation, media rooms, permissions, audio recording,
// URL launching.
void RegisterPlugins(PluginRegistrar &engine);
