#include "runner/media_plugin_module.h"

#include <QDir>
#include <QLibrary>

#include <cstdio>

#include "engine/engine_project.h"
#include "engine/plugin_registrar.h"
#include "engine/services/audio_playback_service.h"
#include "engine/services/audio_recording_service.h"
#include "engine/services/media_room_service.h"
#include "engine/services/permission_service.h"
#include "engine/services/video_playback_service.h"
#include "engine/services/video_processing_service.h"
#include "plugins/media_plugins_entry.h"
#include "plugins/remote_video_player.h"

namespace {

// The service `Interface` of the module's plugins, loading the module at the first call.
template <typename Interface>
void registerFromModule(PluginRegistrar &engine, const std::shared_ptr<MediaPluginModule> &module)
{
    engine.registerServiceFactory<Interface>([module]() -> std::shared_ptr<Interface> {
        PluginRegistrar *services = module->services();
        return services ? services->service<Interface>() : nullptr;
    });
}

} // namespace

QString MediaPluginModule::defaultPath()
{
    return pathIn(EngineProject().dataFolder());
}

QString MediaPluginModule::pathIn(const QString &dataFolder)
{
    return QDir(dataFolder).filePath(QString::fromLatin1(kMediaPluginsModuleName));
}

MediaPluginModule::MediaPluginModule(QString path) : m_path(std::move(path)) {}

// The services go before the registrar they live in; the module itself stays loaded for the rest of the
// process, as their code may still run from queued calls.
MediaPluginModule::~MediaPluginModule() = default;

PluginRegistrar *MediaPluginModule::services()
{
    if (m_tried)
        return m_services.get();
    m_tried = true;
    auto *library = new QLibrary(m_path);
    // Every symbol now: a module that does not fit the program is refused here, not at its first call.
    library->setLoadHints(QLibrary::ResolveAllSymbolsHint);
    if (!library->load()) {
        m_error = QStringLiteral("Cannot load the media plugins %1: %2").arg(m_path, library->errorString());
        delete library;
    } else if (const auto entry =
                   reinterpret_cast<MediaPluginsEntry>(library->resolve(kMediaPluginsEntryName))) {
        auto services = std::make_unique<PluginRegistrar>();
        entry(services.get());
        m_services = std::move(services);
        m_error.clear();
        // Not unloaded: QLibrary's destructor leaves the library loaded.
        delete library;
    } else {
        m_error = QStringLiteral("The media plugins %1 have no entry %2.")
                      .arg(m_path, QString::fromLatin1(kMediaPluginsEntryName));
        delete library;
    }
    if (!m_error.isEmpty())
        std::fprintf(stderr, "%s\n", m_error.toLocal8Bit().constData());
    return m_services.get();
}

void RegisterAudioPlaybackPlugin(PluginRegistrar &engine, const std::shared_ptr<MediaPluginModule> &module)
{
    registerFromModule<AudioPlaybackService>(engine, module);
    registerFromModule<AudioPlayerFactory>(engine, module);
}

void RegisterPermissionsPlugin(PluginRegistrar &engine, const std::shared_ptr<MediaPluginModule> &module)
{
    registerFromModule<PermissionService>(engine, module);
}

void RegisterAudioRecordingPlugin(PluginRegistrar &engine, const std::shared_ptr<MediaPluginModule> &module)
{
    registerFromModule<AudioRecordingService>(engine, module);
}

void RegisterVideoPlugins(PluginRegistrar &engine, const std::shared_ptr<MediaPluginModule> &module)
{
    registerFromModule<VideoProcessingService>(engine, module);
    // The players run in the video host, a program of its own: this process loads no media framework for
    // them, and what they cost goes when the last one has gone.
    engine.registerServiceFactory<VideoPlayerFactory>(
        []() -> std::shared_ptr<VideoPlayerFactory> { return std::make_shared<RemoteVideoPlayers>(); });
}

void RegisterMediaRoomPlugin(PluginRegistrar &engine, const std::shared_ptr<MediaPluginModule> &module)
{
    registerFromModule<MediaRoomService>(engine, module);
}
