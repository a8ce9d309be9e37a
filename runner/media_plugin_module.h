#pragma once

#include <QString>

#include <memory>

class PluginRegistrar;

// The module of the plugins built on Qt Multimedia (data/media.so beside the program): loaded the first time
// the app looks up one of their services, never at start, so the first frame does not load Qt Multimedia and
// its codec and audio stack. A module that cannot be loaded leaves those services missing (the app treats
// them as absent: no sound, no recording, no camera or microphone) and is said once on stderr.
class MediaPluginModule {
public:
    // "<data folder of the program>/media.so".
    static QString defaultPath();
    // The module in a project's data folder, beside its app library.
    static QString pathIn(const QString &dataFolder);

    explicit MediaPluginModule(QString path = defaultPath());
    ~MediaPluginModule();
    MediaPluginModule(const MediaPluginModule &) = delete;
    MediaPluginModule &operator=(const MediaPluginModule &) = delete;

    // Loads the module on the first call and returns the registrar its plugins registered with; null when it
    // cannot be loaded (tried once).
    PluginRegistrar *services();
    bool isLoaded() const { return m_services != nullptr; }
    QString errorString() const { return m_error; }
    const QString &path() const { return m_path; }

private:
    QString m_path;
    bool m_tried = false;
    std::unique_ptr<PluginRegistrar> m_services;
    QString m_error;
};

// Registers the media plugins' services with `engine` under their plugin names, each made from `module` when
// first looked up: audio playback (the shared player and the factory of further players), permissions, audio
// recording, video processing, media rooms. The video players are the video host's (remote_video_player.h),
// not the module's.
void RegisterAudioPlaybackPlugin(PluginRegistrar &engine, const std::shared_ptr<MediaPluginModule> &module);
void RegisterPermissionsPlugin(PluginRegistrar &engine, const std::shared_ptr<MediaPluginModule> &module);
void RegisterAudioRecordingPlugin(PluginRegistrar &engine, const std::shared_ptr<MediaPluginModule> &module);
void RegisterVideoPlugins(PluginRegistrar &engine, const std::shared_ptr<MediaPluginModule> &module);
void RegisterMediaRoomPlugin(PluginRegistrar &engine, const std::shared_ptr<MediaPluginModule> &module);
