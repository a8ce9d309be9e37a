/*
 * Finds the host's video service, makes up unused file names and extracts cover pictures.
 * extractVideoFirstFrame uses the other two: it checks the source, asks service() for the
 * extractor and newFilePath() for a target, then awaits the result. Its failures end as an empty
 * optional, whether they arrive as a value or as an exception.
 */
#include "app/utils/video_utils.h"

#include <QDebug>
#include <QDir>
#include <QFile>

#include <chrono>
#include <exception>

#include "app/utils/app_state.h"
#include "app/utils/future_awaiter.h"
#include "engine/plugin_registrar.h"
#include "engine/services/video_processing_service.h"

namespace VideoUtils {

namespace {

constexpr int kCoverQuality = 80;

void debugLine(const QString &line)
{
    qDebug().noquote() << line;
}

} // namespace

// Looked up anew on each call, with nothing cached here. Callers must check for null, which also
// covers the time when there is no registrar.
std::shared_ptr<VideoProcessingService> service()
{
    PluginRegistrar *registrar = app_state::pluginRegistrar();
    return registrar ? registrar->service<VideoProcessingService>() : nullptr;
}

QString newFilePath(const QString &folder, const QString &prefix, const QString &suffix)
{
    using namespace std::chrono;
    // The clock is read once; after that the loop only counts up. If the name with 1000 is taken,
    // the next one tried has 1001.
    qint64 micros = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    QString path;
    // Two calls within one microsecond still get files of their own.
    do
        path = QDir(folder).filePath(prefix + QString::number(micros++) + suffix);
    while (QFile::exists(path));
    return path;
}

QCoro::Task<std::optional<QString>> extractVideoFirstFrame(const QString &path)
{
    if (path.isEmpty()) {
        debugLine(QStringLiteral("提取视频封面失败：视频路径为空"));
        co_return std::nullopt;
    }
    if (!QFile::exists(path)) {
        debugLine(QStringLiteral("提取视频封面失败：视频文件不存在，路径：") + path);
        co_return std::nullopt;
    }
    try {
        const std::shared_ptr<VideoProcessingService> video = service();
        // Caught by the handler below, so a missing service is logged and answered like other
        // exceptions.
        if (!video)
            throw std::runtime_error("no video service");
        const QString target =
            newFilePath(QDir::tempPath(), QStringLiteral("video_cover_"), QStringLiteral(".jpg"));
        FutureAwaiter<VideoProcessingService::Output> job(video->firstFrame(path, target, kCoverQuality));
        const VideoProcessingService::Output written = co_await job;
        // The service reports its own failures as a value, with text and context to log; the
        // handler below is for what is thrown.
        if (written.failure != VideoProcessingService::Failure::None) {
            debugLine(QStringLiteral("提取视频封面异常：") + written.error);
            debugLine(QStringLiteral("异常堆栈：") + written.context);
            co_return std::nullopt;
        }
        // A reported success is not enough: the path must be set and the file present. The path
        // answered is the one the service names, not `target`.
        if (!written.path.isEmpty() && QFile::exists(written.path)) {
            debugLine(QStringLiteral("视频封面提取成功，路径：") + written.path);
            co_return written.path;
        }
        debugLine(QStringLiteral("视频封面提取失败：生成的封面文件不存在"));
        co_return std::nullopt;
    } catch (const std::exception &error) {
        debugLine(QStringLiteral("提取视频封面异常：") + QString::fromUtf8(error.what()));
        debugLine(QStringLiteral("异常堆栈：") + QStringLiteral("VideoUtils::extractVideoFirstFrame"));
    }
    co_return std::nullopt;
}

} // namespace VideoUtils
