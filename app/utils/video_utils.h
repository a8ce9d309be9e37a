#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class VideoProcessingService;

namespace VideoUtils {

// Writes the first frame of a local video as a JPEG (quality 80, the video's own display size) into a new
// file in the temporary folder and answers its path; none on any failure, each written to the debug output.
QCoro::Task<std::optional<QString>> extractVideoFirstFrame(const QString &path);

// The platform's video service, or null where the host provides none.
std::shared_ptr<VideoProcessingService> service();

// "<folder>/<prefix><microseconds since the epoch><suffix>", a name no file has yet.
QString newFilePath(const QString &folder, const QString &prefix, const QString &suffix);

} // namespace VideoUtils
