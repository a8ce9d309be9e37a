/*
 * Turns a picture file into a smaller JPEG for upload and answers with the path to use. optimize()
 * reads the file, has _optimizeImageBytes() decode, shrink and encode it off the calling thread,
 * then writes the result to a new file in the output folder. When a step fails or brings no gain,
 * the answer is the original path, so callers need no error handling for these cases.
 */
#include "app/utils/image_upload_optimizer.h"

#include "app/utils/baseline_jpeg_encoder.h"
#include "app/utils/off_thread.h"
#include "engine/process_state.h"

#include <QBuffer>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

#include <atomic>
#include <stdexcept>

namespace {

// The last file stamp handed out.
std::atomic<qint64> g_lastStamp{0};

PROCESS_STATE_RESET("ImageUploadOptimizer", [] {
    ImageUploadOptimizer::onBackgroundJob = nullptr;
    g_lastStamp = 0;
});

// File names are epoch microseconds; two jobs finishing in the same microsecond must not share one.
qint64 uniqueStamp()
{
    std::atomic<qint64> &last = g_lastStamp;
    qint64 now = QDateTime::currentMSecsSinceEpoch() * 1000;
    qint64 previous = last.load();
    while (true) {
        // Normally the clock wins. If it has not moved past the last stamp, or was set back, the
        // stamp counts on by one: with both at 5000 the result is 5001.
        const qint64 next = now > previous ? now : previous + 1;
        // On failure the exchange loads the current value into `previous`, so the next round works
        // from the stamp another thread has just taken.
        if (last.compare_exchange_weak(previous, next))
            return next;
    }
}

} // namespace

QString ImageUploadOptimizer::outputFolder()
{
    return QDir::tempPath() + QLatin1String("/optimized_image_upload");
}

// No value means the original should be kept: either the bytes cannot be decoded, or the picture
// is within the side limit and below the re-encoding threshold. A limit of zero or less turns
// scaling off.
std::optional<QByteArray> ImageUploadOptimizer::_optimizeImageBytes(const QByteArray &bytes, int maxLongSide,
                                                                    int quality)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Pictures from cameras carry their orientation as a tag; measure and write them upright.
    reader.setAutoTransform(true);
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return std::nullopt;

    const int longSide = qMax(image.width(), image.height());
    if (longSide > maxLongSide && maxLongSide > 0) {
        // The longer side becomes the limit and the other follows in proportion: 4000x3000 with a
        // limit of 2000 gives 2000x1500. qMax keeps very thin pictures at least one pixel wide:
        // 10000x2 with a limit of 1000 would otherwise round to a height of 0.
        if (image.height() > image.width())
            image = image.scaled(qMax(1, qRound(double(image.width()) * maxLongSide / image.height())),
                                 maxLongSide, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        else
            image = image.scaled(maxLongSide,
                                 qMax(1, qRound(double(image.height()) * maxLongSide / image.width())),
                                 Qt::IgnoreAspectRatio, Qt::FastTransformation);
    } else if (bytes.size() < kReencodeThresholdBytes) {
        return std::nullopt;
    }

    // JPEG has no transparency, so see-through areas are laid over white.
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        // The inner scope ends the painter before `flat` is handed to the encoder.
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
    }

    return BaselineJpegEncoder::encode(flat, quality);
}

namespace {

void logFailure(const QString &error)
{
    qDebug().noquote() << QStringLiteral("图片优化失败，使用原文件: ") + error;
}

// Writes the new file; the path, or none with `error` set.
std::optional<QString> writeOutput(const QByteArray &bytes, QString &error)
{
    const QString folder = ImageUploadOptimizer::outputFolder();
    if (!QDir().mkpath(folder)) {
        error = QStringLiteral("cannot create ") + folder;
        return std::nullopt;
    }
    const QString target = folder + QLatin1Char('/') + QString::number(uniqueStamp()) + QLatin1String(".jpg");
    // flush() belongs to the check because write() may only fill a buffer; a full disk can show up
    // as late as the flush.
    QFile output(target);
    // NewOnly: never overwrite a file another upload is still reading.
    if (!output.open(QIODevice::WriteOnly | QIODevice::NewOnly) || output.write(bytes) != bytes.size() ||
        !output.flush()) {
        error = QStringLiteral("cannot write ") + target + QStringLiteral(": ") + output.errorString();
        output.close();
        QFile::remove(target);
        return std::nullopt;
    }
    output.close();
    return target;
}

// Both fields empty is a normal outcome: nothing failed, but there is no better version.
struct JobResult {
    std::optional<QByteArray> bytes;
    QString error;
};

} // namespace

QCoro::Task<QString> ImageUploadOptimizer::optimize(QString path, int maxLongSide, int quality)
{
    if (!QFileInfo::exists(path))
        co_return path;
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    // A GIF may be animated, and a JPEG would keep just one frame. Only the file name's ending is
    // tested, in either case.
    if (dot >= 0 && path.mid(dot + 1).compare(QLatin1String("gif"), Qt::CaseInsensitive) == 0)
        co_return path;

    QFile input(path);
    if (!input.open(QIODevice::ReadOnly)) {
        logFailure(input.errorString());
        co_return path;
    }
    const QByteArray bytes = input.readAll();
    input.close();

    // The hook is copied here, on the calling thread, so the job does not read the static member
    // while it may be changing.
    auto job = off_thread::run([bytes, maxLongSide, quality, hook = onBackgroundJob] {
        JobResult out;
        try {
            if (hook)
                hook();
            out.bytes = _optimizeImageBytes(bytes, maxLongSide, quality);
        } catch (const std::exception &error) {
            out.error = QString::fromLocal8Bit(error.what());
        }
        return out;
    });
    const JobResult result = co_await std::move(job);
    if (!result.error.isEmpty()) {
        logFailure(result.error);
        co_return path;
    }
    // A result of equal size counts as no gain, and nothing is logged since this is not a failure.
    if (!result.bytes || result.bytes->size() >= bytes.size())
        co_return path;

    QString error;
    const std::optional<QString> target = writeOutput(*result.bytes, error);
    if (!target) {
        logFailure(error);
        co_return path;
    }
    co_return *target;
}
