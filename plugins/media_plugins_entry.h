#pragma once

class PluginRegistrar;

// The plugins built on Qt Multimedia (sound playback, voice recording, the camera and microphone checks) and
// the media rooms are also built as their own module, data/media.so, which the host loads when the app first
// asks for one of their services: Qt Multimedia with its codec and audio stack, and the media client, are no
// part of the host's start. The module exports this one C entry, which registers those plugins with
// `registrar`.
using MediaPluginsEntry = void (*)(PluginRegistrar *registrar);
inline constexpr const char kMediaPluginsEntryName[] = "telvi_media_plugins_register";
inline constexpr const char kMediaPluginsModuleName[] = "media.so";
