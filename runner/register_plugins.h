#pragma once

#include <memory>

class MediaPluginModule;
class PluginRegistrar;

// Registers the host's nine native plugins with the engine, in their fixed order: audio playback, network
// connectivity, file selection, WebRTC media, geolocation, media rooms, permissions, audio recording,
// URL launching. The three on Qt Multimedia (audio playback, permissions, audio recording) come from the
// media module, loaded when the app first looks one of their services up.
void RegisterPlugins(PluginRegistrar &engine);
void RegisterPlugins(PluginRegistrar &engine, const std::shared_ptr<MediaPluginModule> &media);
