#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <stdexcept>

#include "engine/services/video_processing_service.h"

// A video that cannot be read (missing, not a video, cut off). userText() is what the user is told.
class VideoProbeError : public std::runtime_error {
public:
    explicit VideoProbeError(const QString &cause);
    static QString userText();
    const QString &cause() const { return m_cause; }

private:
    QString m_cause;
};

// What the editors show of a picked video: its length as "mm:ss" and its size as displayed.
struct VideoProbe {
    QString duration;
    qint64 durationMs = 0;
    int width = 0;
    int height = 0;
};

// Decides whether a path names a local video, picks a compression preset by size and compresses a video
// before upload through the platform's VideoProcessingService. Every step is written to the debug output.
class VideoCompressHelper {
public:
    using Quality = VideoProcessingService::Preset;
    // Called on the UI thread with a percentage.
    using ProgressCallback = std::function<void(double percent)>;

    static bool isVideoFile(const QString &path);
    // The answer by extension alone, for a system without a MIME database.
    static bool hasVideoExtension(const QString &path);

    static QCoro::Task<Quality> getAutoQuality(const QString &path);

    // The path to upload: the compressed file, or the source when compression is skipped or fails; none only
    // when the source does not exist. `progress` gets whole percentages as they rise, then 100.0 once on
    // success, and is never called after the answer.
    static QCoro::Task<std::optional<QString>> compressVideoFile(const QString &path,
                                                                 ProgressCallback progress, Quality quality);

    // Throws VideoProbeError when the file cannot be read as a video.
    static QCoro::Task<VideoProbe> probe(const QString &path);

    // "mm:ss", the minutes wrapping at 60.
    static QString durationText(qint64 durationMs);

    static constexpr qint64 kSkipBelowBytes = 5 * 1048576;
    static constexpr int kFramesPerSecond = 30;
};
