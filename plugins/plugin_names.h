#pragma once

// Registration names of the host's native plugins, in the order the host registers them.
namespace plugin_names {
inline constexpr const char kAudioPlayback[] = "audio_playback";
inline constexpr const char kConnectivity[] = "network_connectivity";
inline constexpr const char kFileSelection[] = "file_selection";
inline constexpr const char kWebRtcMedia[] = "webrtc_media";
inline constexpr const char kGeolocation[] = "geolocation";
inline constexpr const char kMediaRoom[] = "media_room";
inline constexpr const char kPermissions[] = "permissions";
inline constexpr const char kAudioRecording[] = "audio_recording";
inline constexpr const char kUrlLauncher[] = "url_launcher";
inline constexpr const char kVideo[] = "video";
} // namespace plugin_names
