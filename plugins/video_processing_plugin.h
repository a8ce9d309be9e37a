#pragma once

#include "engine/services/video_processing_service.h"

#include <QThreadPool>

#include <atomic>

class PluginRegistrar;

// Video probing, first frames and compression on libavformat, libavcodec, libswscale and libswresample. The
// work runs on the plugin's own threads; FFmpeg's headers stay inside the plugin's source.
class VideoProcessingPlugin : public VideoProcessingService {
public:
    static void registerWith(PluginRegistrar &registrar);

    VideoProcessingPlugin();
    // Stops a compression under way and waits for the plugin's threads.
    ~VideoProcessingPlugin() override;

    QFuture<Probe> probe(const QString &path) override;
    QFuture<Output> firstFrame(const QString &path, const QString &target, int jpegQuality) override;
    QFuture<Output> compress(const QString &path, const QString &target, Preset preset, int fps,
                             Progress progress, Cancel cancel) override;

private:
    QThreadPool m_pool;
    std::atomic<bool> m_compressing{false};
    std::atomic<bool> m_closing{false};
};
