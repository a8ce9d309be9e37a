#pragma once

#include <QFuture>
#include <QString>

#include <functional>

// Reads, re-encodes and samples video files off the UI thread. Every call returns at once with a future that
// finishes on a worker thread of the service's own; a failure is an answer with `error` set, never an
// exception across the future.
class VideoProcessingService {
public:
    enum class Preset { Low, Medium, Default, Highest };

    struct PresetSettings {
        int longSide;  // the output's longer side at most, in pixels
        int videoKbps; // video bit rate, kbit/s
        int audioKbps; // audio bit rate, kbit/s
    };

    enum class Failure {
        None,
        Busy,       // another compression is running
        Unreadable, // missing, not a video, truncated or undecodable
        Cancelled,
        Failed, // the encoder or the output failed
    };

    struct Probe {
        Failure failure = Failure::None;
        QString error;
        qint64 durationMs = 0;
        // The size as shown, the source's rotation applied.
        int width = 0;
        int height = 0;
        bool hasVideo = false;
        bool hasAudio = false;
    };

    struct Output {
        Failure failure = Failure::None;
        QString error;
        // Where the failure happened (the failing step), for the caller's diagnostics.
        QString context;
        QString path;
    };

    // Called on the worker thread with the share (0..1) of the source's duration encoded so far.
    using Progress = std::function<void(double share)>;
    // Asked on the worker thread once per packet; true stops the run.
    using Cancel = std::function<bool()>;

    virtual ~VideoProcessingService() = default;

    static constexpr PresetSettings settings(Preset preset)
    {
        switch (preset) {
        case Preset::Low:
            return {640, 800, 64};
        case Preset::Medium:
            return {960, 1500, 96};
        case Preset::Highest:
            return {1920, 5000, 128};
        case Preset::Default:
            break;
        }
        return {1280, 2500, 128};
    }

    virtual QFuture<Probe> probe(const QString &path) = 0;
    // The frame at time 0, upright and at the display size, as a JPEG of `jpegQuality` (0..100) at `target`.
    virtual QFuture<Output> firstFrame(const QString &path, const QString &target, int jpegQuality) = 0;
    // An MP4 (index first, H.264 and AAC-LC) of `path` at `target` with `preset` at a constant `fps`. One
    // compression at a time: a call while another runs answers Busy at once. A failed or cancelled run leaves
    // no file at `target`; `path` is never changed.
    virtual QFuture<Output> compress(const QString &path, const QString &target, Preset preset, int fps,
                                     Progress progress, Cancel cancel) = 0;
};
