/*
 * Screens local video paths, reads video metadata and shrinks large files ahead of an upload,
 * leaving the media work to the VideoProcessingService that VideoUtils::service() hands out. The
 * tasks that need the service wrap its answer in a FutureAwaiter and suspend until it arrives.
 * Compression progress travels through a shared ProgressRelay, held by the coroutine, the worker's
 * callback and the events that callback queues. Failure is treated in two ways: compressVideoFile
 * turns it into the source path, so an upload can still go ahead, while probe throws
 * VideoProbeError.
 */
#include "app/utils/video_compress_helper.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

#include <atomic>
#include <cmath>
#include <memory>

#include "app/utils/future_awaiter.h"
#include "app/utils/video_utils.h"
#include "l10n/s.h"

namespace {

constexpr double kBytesPerMegabyte = 1048576.0;

void debugLine(const QString &line)
{
    qDebug().noquote() << line;
}

QString megabytes(qint64 bytes)
{
    return QString::number(double(bytes) / kBytesPerMegabyte, 'f', 2);
}

// The compressor's failure as an error the helper reports like any other.
class CompressionError : public std::runtime_error {
public:
    // The error text becomes what(), while the context is kept apart so that the handler can log
    // it on a line of its own.
    CompressionError(const QString &error, const QString &where)
        : std::runtime_error(error.toStdString()), m_where(where)
    {
    }
    const QString &where() const { return m_where; }

private:
    QString m_where;
};

// Carries progress from the compressor's thread to the UI thread. Once the answer is in, nothing more is
// delivered, whatever is still queued.
struct ProgressRelay {
    VideoCompressHelper::ProgressCallback callback;
    // Starts below zero so that 0 percent counts as a rise and is posted too.
    std::atomic<int> lastSent{-1}; // worker side: the last whole percent posted
    // A plain bool, so it must be touched on one thread only: the queued functor reads it on the
    // application object's thread, and the coroutine has to set it there as well.
    bool closed = false;           // UI side
};

} // namespace

// what() joins the translated text and the cause for logs; cause() keeps the bare reason, which is
// not meant for display.
VideoProbeError::VideoProbeError(const QString &cause)
    : std::runtime_error(userText().toStdString() + ": " + cause.toStdString()), m_cause(cause)
{
}

QString VideoProbeError::userText()
{
    return S::current()->video_unreadable();
}

bool VideoCompressHelper::hasVideoExtension(const QString &path)
{
    static const QStringList extensions = {
        QStringLiteral(".mp4"), QStringLiteral(".mov"), QStringLiteral(".avi"),  QStringLiteral(".mkv"),
        QStringLiteral(".flv"), QStringLiteral(".wmv"), QStringLiteral(".webm"), QStringLiteral(".3gp")};
    for (const QString &extension : extensions)
        if (path.endsWith(extension, Qt::CaseInsensitive))
            return true;
    return false;
}

bool VideoCompressHelper::isVideoFile(const QString &path)
{
    // The prefix covers both http and https addresses, and also refuses a relative file name that
    // happens to begin with "http".
    if (path.startsWith(QStringLiteral("http")))
        return false;
    const QMimeDatabase database;
    // Without the system's MIME database Qt knows no video type at all.
    if (!database.mimeTypeForName(QStringLiteral("video/mp4")).isValid())
        return hasVideoExtension(path);
    // MatchExtension goes by the name and never opens the file, so a path that does not exist can
    // still count as a video.
    const QMimeType type = database.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    return type.isValid() && type.name().startsWith(QStringLiteral("video/"));
}

QCoro::Task<VideoCompressHelper::Quality> VideoCompressHelper::getAutoQuality(const QString &path)
{
    const QFileInfo file(path);
    // A file whose size cannot be relied on gets the middle preset instead of an error.
    if (!file.exists() || !file.isFile() || !file.isReadable())
        co_return Quality::Medium;
    const double size = double(file.size()) / kBytesPerMegabyte;
    // The bounds are strict and tested from the largest down, so the order matters. 60 MB gives
    // Low, exactly 50 MB gives Medium, 15 MB gives Default and exactly 10 MB gives Highest.
    if (size > 50)
        co_return Quality::Low;
    if (size > 20)
        co_return Quality::Medium;
    if (size > 10)
        co_return Quality::Default;
    co_return Quality::Highest;
}

QString VideoCompressHelper::durationText(qint64 durationMs)
{
    // Negative lengths count as zero and part seconds are dropped. 3725999 ms is 3725 s, which is
    // 62 min 5 s and reads "02:05".
    const qint64 seconds = std::max<qint64>(0, durationMs) / 1000;
    return QStringLiteral("%1:%2")
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Both `path` and the file behind it are needed to the end: the parameter is a reference that is
// read again after the suspension for the fallback answer, so the caller's string must outlive the
// task.
QCoro::Task<std::optional<QString>>
VideoCompressHelper::compressVideoFile(const QString &path, ProgressCallback progress, Quality quality)
{
    const QFileInfo source(path);
    if (!source.exists()) {
        debugLine(QStringLiteral("视频文件不存在: ") + path);
        co_return std::nullopt;
    }
    const qint64 sourceBytes = source.size();
    debugLine(QStringLiteral("开始压缩视频: ") + path + QStringLiteral(" (") + megabytes(sourceBytes) +
              QStringLiteral(" MB)"));
    // Strictly below the limit: a file of exactly 5 MB is compressed. A skipped file reports no
    // progress at all.
    if (sourceBytes < kSkipBelowBytes) {
        debugLine(QStringLiteral("视频文件较小，跳过压缩"));
        co_return path;
    }
    // Shared ownership, because the worker's callback and events still queued may outlive this
    // coroutine's frame.
    auto relay = std::make_shared<ProgressRelay>();
    relay->callback = std::move(progress);
    try {
        const std::shared_ptr<VideoProcessingService> video = VideoUtils::service();
        if (!video) {
            debugLine(QStringLiteral("视频压缩失败"));
            co_return path;
        }
        const QString folder = QDir(QDir::tempPath()).filePath(QStringLiteral("telvi_video_compress"));
        if (!QDir().mkpath(folder))
            throw std::runtime_error("cannot create the folder " + folder.toStdString());
        const QString target = VideoUtils::newFilePath(folder, QString(), QStringLiteral(".mp4"));
        QCoreApplication *app = QCoreApplication::instance();
        VideoProcessingService::Progress share = [relay, app](double part) {
            // Rounds down after clamping, so 0.426 becomes 42, 0.999 becomes 99 and a part above 1
            // becomes 100.
            const int percent = int(std::floor(std::clamp(part, 0.0, 1.0) * 100.0));
            // 100 is said only once the output is known to be there.
            if (percent >= 100 || !app)
                return;
            // Posts a percentage only if it beats the last one. When the exchange fails, `last` is
            // reloaded: a worker holding 42 that finds 43 already stored leaves the loop without
            // posting.
            int last = relay->lastSent.load();
            while (percent > last)
                if (relay->lastSent.compare_exchange_weak(last, percent)) {
                    // Queued to the application object, so the caller's callback runs on that
                    // object's thread and not on the worker's.
                    QMetaObject::invokeMethod(
                        app,
                        [relay, percent] {
                            if (!relay->closed && relay->callback)
                                relay->callback(double(percent));
                        },
                        Qt::QueuedConnection);
                    break;
                }
        };
        FutureAwaiter<VideoProcessingService::Output> job(
            video->compress(path, target, quality, kFramesPerSecond, std::move(share), {}));
        const VideoProcessingService::Output answer = co_await job;
        // Closed straight after the answer, before any other step, so a late percentage still in
        // the queue cannot follow the final 100.0.
        relay->closed = true;
        // Thrown only to reach the handlers below, which log it and let the source path be
        // answered.
        if (answer.failure != VideoProcessingService::Failure::None)
            throw CompressionError(answer.error, answer.context);
        if (answer.path.isEmpty()) {
            debugLine(QStringLiteral("视频压缩失败"));
            co_return path;
        }
        const QFileInfo output(answer.path);
        if (!output.exists()) {
            debugLine(QStringLiteral("压缩后的文件不存在"));
            co_return path;
        }
        const qint64 outputBytes = output.size();
        // The share saved: 100 MB down to 25 MB gives 75.0. An output larger than the source gives
        // a negative figure and is still the one answered.
        const double ratio =
            sourceBytes > 0 ? double(sourceBytes - outputBytes) / double(sourceBytes) * 100.0 : 0;
        debugLine(QStringLiteral("压缩完成:"));
        debugLine(QStringLiteral("  原始大小: ") + megabytes(sourceBytes) + QStringLiteral(" MB"));
        debugLine(QStringLiteral("  压缩后大小: ") + megabytes(outputBytes) + QStringLiteral(" MB"));
        debugLine(QStringLiteral("  压缩率: ") + QString::number(ratio, 'f', 1) + QStringLiteral("%"));
        debugLine(QStringLiteral("  输出路径: ") + answer.path);
        // Called directly, as the relay is already closed to queued events. A std::exception
        // thrown by the callback lands in the handler below and makes the answer the source path.
        if (relay->callback)
            relay->callback(100.0);
        co_return answer.path;
    } catch (const CompressionError &error) {
        // This handler has to precede the general one, which would also catch a CompressionError
        // and lose its context.
        relay->closed = true;
        debugLine(QStringLiteral("视频压缩异常: ") + QString::fromStdString(error.what()));
        debugLine(QStringLiteral("堆栈跟踪: ") + error.where());
    } catch (const std::exception &error) {
        relay->closed = true;
        debugLine(QStringLiteral("视频压缩异常: ") + QString::fromStdString(error.what()));
        debugLine(QStringLiteral("堆栈跟踪: ") + QStringLiteral("VideoCompressHelper::compressVideoFile"));
    }
    co_return path;
}

QCoro::Task<VideoProbe> VideoCompressHelper::probe(const QString &path)
{
    if (!QFile::exists(path))
        throw VideoProbeError(QStringLiteral("no such file"));
    const std::shared_ptr<VideoProcessingService> video = VideoUtils::service();
    if (!video)
        throw VideoProbeError(QStringLiteral("no video service"));
    FutureAwaiter<VideoProcessingService::Probe> job(video->probe(path));
    const VideoProcessingService::Probe read = co_await job;
    // A file that reads well but holds no video, such as plain audio, is refused like an
    // unreadable one; "no video" stands in when the service gives no text.
    if (read.failure != VideoProcessingService::Failure::None || !read.hasVideo)
        throw VideoProbeError(read.error.isEmpty() ? QStringLiteral("no video") : read.error);
    VideoProbe probe;
    probe.durationMs = read.durationMs;
    probe.duration = durationText(read.durationMs);
    probe.width = read.width;
    probe.height = read.height;
    co_return probe;
}
