#include "app/utils/image_upload_optimizer.h"

#include <QBuffer>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <atomic>
#include <stdexcept>

namespace {

// File names are epoch microseconds; two jobs finishing in the same microsecond must not share one.
qint64 uniqueStamp()
{
    static std::atomic<qint64> last{0};
    qint64 now = QDateTime::currentMSecsSinceEpoch() * 1000;
    qint64 previous = last.load();
    while (true) {
        const qint64 next = now > previous ? now : previous + 1;
        if (last.compare_exchange_weak(previous, next))
            return next;
    }
}

} // namespace

QString ImageUploadOptimizer::outputFolder()
{
    return QDir::tempPath() + QLatin1String("/optimized_image_upload");
}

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
        if (image.height() > image.width())
            image = image.scaled(qMax(1, qRound(double(image.width()) * maxLongSide / image.height())), maxLongSide,
                                 Qt::IgnoreAspectRatio, Qt::FastTransformation);
        else
            image = image.scaled(maxLongSide, qMax(1, qRound(double(image.height()) * maxLongSide / image.width())),
                                 Qt::IgnoreAspectRatio, Qt::FastTransformation);
    } else if (bytes.size() < kReencodeThresholdBytes) {
        return std::nullopt;
    }

    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
    }

    QByteArray out;
    QBuffer outBuffer(&out);
    outBuffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&outBuffer, "jpeg");
    writer.setQuality(quality);
    writer.setProgressiveScanWrite(false);
    writer.setOptimizedWrite(false);
    // Full-resolution colour: no chroma subsampling.
    writer.setSubType("4:4:4");
    if (!writer.write(flat))
        return std::nullopt;
    return out;
}

QCoro::Task<QString> ImageUploadOptimizer::optimize(QString path, int maxLongSide, int quality)
{
    if (!QFileInfo::exists(path))
        co_return path;
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0 && path.mid(dot + 1).compare(QLatin1String("gif"), Qt::CaseInsensitive) == 0)
        co_return path;

    try {
        QFile input(path);
        if (!input.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read " + path.toStdString());
        const QByteArray bytes = input.readAll();
        input.close();

        const std::optional<QByteArray> result = co_await QtConcurrent::run(
            [bytes, maxLongSide, quality] { return _optimizeImageBytes(bytes, maxLongSide, quality); });
        if (!result || result->size() >= bytes.size())
            co_return path;

        const QString folder = outputFolder();
        if (!QDir().mkpath(folder))
            throw std::runtime_error("cannot create " + folder.toStdString());
        const QString target = folder + QLatin1Char('/') + QString::number(uniqueStamp()) + QLatin1String(".jpg");
        QFile output(target);
        // NewOnly: never overwrite a file another upload is still reading.
        if (!output.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            throw std::runtime_error("cannot write " + target.toStdString());
        if (output.write(*result) != result->size() || !output.flush())
            throw std::runtime_error("cannot write " + target.toStdString());
        output.close();
        co_return target;
    } catch (const std::exception &error) {
        qDebug().noquote() << QStringLiteral("图片优化失败，使用原文件: ") + QString::fromStdString(error.what());
    }
    co_return path;
}
