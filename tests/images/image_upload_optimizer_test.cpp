#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

#include "app/utils/image_upload_optimizer.h"
#include "tests/support/exif_jpeg.h"
#include "tests/support/foundations_task_runner.h"

namespace image_upload_optimizer_test {

namespace {

// A picture with real content: a gradient with noise, so that PNG cannot squeeze it to nothing, and,
// when asked, a fully transparent left half.
QImage makePicture(int width, int height, bool transparentLeft = false, quint32 seed = 7)
{
    QImage image(width, height, QImage::Format_ARGB32);
    QRandomGenerator rng(seed);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int noise = int(rng.bounded(64));
            const int alpha = transparentLeft && x < width / 2 ? 0 : 255;
            line[x] = qRgba((x * 255 / width + noise) & 0xFF, (y * 255 / height + noise) & 0xFF, 96, alpha);
        }
    }
    return image;
}

QString writePng(const QTemporaryDir &dir, const QString &name, const QImage &image)
{
    const QString path = dir.filePath(name);
    QImageWriter writer(path, "png");
    writer.setCompression(0); // keep the file large and predictable
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return path;
}

// The JPEG frame type: 0xC0 baseline, 0xC2 progressive; and the sampling factor byte of each component.
struct JpegFrame {
    int marker = 0;
    QList<int> sampling;
};

JpegFrame readFrame(const QByteArray &jpeg)
{
    JpegFrame frame;
    int i = 2;
    while (i + 4 < jpeg.size()) {
        if (uchar(jpeg[i]) != 0xFF)
            break;
        const int marker = uchar(jpeg[i + 1]);
        const int length = (uchar(jpeg[i + 2]) << 8) | uchar(jpeg[i + 3]);
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            frame.marker = marker;
            const int components = uchar(jpeg[i + 9]);
            for (int c = 0; c < components; ++c)
                frame.sampling << uchar(jpeg[i + 10 + c * 3 + 1]);
            return frame;
        }
        i += 2 + length;
    }
    return frame;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

class ImageUploadOptimizerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    static QString optimize(const QString &path, int maxLongSide = 2048, int quality = 85)
    {
        return foundations_test::run(ImageUploadOptimizer::optimize(path, maxLongSide, quality), 60000);
    }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(ImageUploadOptimizerTest, LargePictureIsDownscaledToTheLongSideAsBaselineJpegOffTheUiThread)
{
    const QString path = writePng(m_dir, QStringLiteral("wide.png"), makePicture(3000, 1000));
    std::atomic<QThread *> jobThread{nullptr};
    ImageUploadOptimizer::onBackgroundJob = [&] { jobThread = QThread::currentThread(); };

    const QString out = optimize(path);
    ASSERT_NE(out, path);
    EXPECT_EQ(QFileInfo(out).absolutePath(), QDir(ImageUploadOptimizer::outputFolder()).absolutePath());
    EXPECT_TRUE(out.endsWith(QLatin1String(".jpg")));
    EXPECT_TRUE(QFileInfo(out).fileName().chopped(4).toLongLong() > 0) << out.toStdString();
    ASSERT_NE(jobThread.load(), nullptr);
    EXPECT_NE(jobThread.load(), QThread::currentThread());

    QImageReader reader(out);
    EXPECT_EQ(reader.format(), QByteArray("jpeg"));
    EXPECT_EQ(reader.size(), QSize(2048, 683));
    const JpegFrame frame = readFrame(readAll(out));
    EXPECT_EQ(frame.marker, 0xC0); // baseline, not progressive
    // Full-resolution colour: every component sampled 1x1.
    EXPECT_EQ(frame.sampling, QList<int>({0x11, 0x11, 0x11}));
    EXPECT_LT(QFileInfo(out).size(), QFileInfo(path).size());

    // Tall pictures are limited by their height.
    const QString tall = writePng(m_dir, QStringLiteral("tall.png"), makePicture(500, 1500, false, 3));
    const QString tallOut = optimize(tall, 1000, 80);
    ASSERT_NE(tallOut, tall);
    EXPECT_EQ(QImageReader(tallOut).size(), QSize(333, 1000));
}

TEST_F(ImageUploadOptimizerTest, SmallPictureThatNeedsNoScalingStaysAsItIs)
{
    // 1000 by 800 of flat colour compresses to far below 1 MiB.
    QImage flat(1000, 800, QImage::Format_RGB32);
    flat.fill(QColor(40, 120, 200));
    const QString path = m_dir.filePath(QStringLiteral("small.png"));
    ASSERT_TRUE(flat.save(path, "png"));
    ASSERT_LT(QFileInfo(path).size(), ImageUploadOptimizer::kReencodeThresholdBytes);
    bool jobRan = false;
    ImageUploadOptimizer::onBackgroundJob = [&] { jobRan = true; };
    EXPECT_EQ(optimize(path), path);
    EXPECT_TRUE(jobRan); // it was looked at, and left alone
}

TEST_F(ImageUploadOptimizerTest, LargeFileIsReencodedAtItsSizeOverWhite)
{
    const QString path = writePng(m_dir, QStringLiteral("big.png"), makePicture(1000, 800, true));
    ASSERT_GT(QFileInfo(path).size(), 2 * 1024 * 1024 - 1);
    const QString out = optimize(path);
    ASSERT_NE(out, path);
    const QImage result(out);
    ASSERT_EQ(result.size(), QSize(1000, 800));
    // The transparent half is white, the rest keeps its colour.
    const QColor left = result.pixelColor(100, 400);
    EXPECT_GT(left.red(), 245);
    EXPECT_GT(left.green(), 245);
    EXPECT_GT(left.blue(), 245);
    EXPECT_LT(result.pixelColor(900, 400).blue(), 160);
    EXPECT_FALSE(result.hasAlphaChannel());
}

TEST_F(ImageUploadOptimizerTest, FilesThatMustNotBeReencodedComeBackUnchanged)
{
    // Missing file.
    const QString missing = m_dir.filePath(QStringLiteral("missing.png"));
    EXPECT_EQ(optimize(missing), missing);

    // A GIF (extension in capitals) is not even read: the job never runs although the content is a big PNG.
    const QString gif = writePng(m_dir, QStringLiteral("anim.GIF"), makePicture(3000, 1000));
    bool jobRan = false;
    ImageUploadOptimizer::onBackgroundJob = [&] { jobRan = true; };
    EXPECT_EQ(optimize(gif), gif);
    EXPECT_FALSE(jobRan);

    // Bytes that do not decode.
    const QString junk = m_dir.filePath(QStringLiteral("junk.jpg"));
    QFile file(junk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(2 * 1024 * 1024, 'x'));
    file.close();
    EXPECT_EQ(optimize(junk), junk);
    EXPECT_TRUE(jobRan);
}

TEST_F(ImageUploadOptimizerTest, ResultNotSmallerThanTheInputIsNotUsed)
{
    // A baseline JPEG at low quality, already small, re-encoded at quality 100 and downscaled by one pixel
    // grows: the input must win.
    const QImage picture = makePicture(1201, 900);
    const QString path = m_dir.filePath(QStringLiteral("low.jpg"));
    QImageWriter writer(path, "jpeg");
    writer.setQuality(5);
    ASSERT_TRUE(writer.write(picture));
    EXPECT_EQ(optimize(path, 1200, 100), path);
}

TEST_F(ImageUploadOptimizerTest, EveryCallWritesItsOwnFile)
{
    const QString path = writePng(m_dir, QStringLiteral("wide.png"), makePicture(2100, 300));
    QStringList outs;
    for (int i = 0; i < 3; ++i)
        outs << optimize(path);
    outs.removeDuplicates();
    EXPECT_EQ(outs.size(), 3);
    for (const QString &out : outs) {
        EXPECT_NE(out, path);
        EXPECT_TRUE(QFileInfo::exists(out));
    }
}

TEST_F(ImageUploadOptimizerTest, UprightOrientationIsHonoured)
{
    // A camera-style JPEG: stored 3000 wide with an orientation tag "rotate 90°", so it is shown 3000 tall.
    const QByteArray jpeg = exif_jpeg::withOrientation(makePicture(3000, 1000), 6);
    ASSERT_FALSE(jpeg.isEmpty());
    const QString path = m_dir.filePath(QStringLiteral("rotated.jpg"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(jpeg);
    file.close();
    ASSERT_EQ(QImageReader(path).transformation(), QImageIOHandler::TransformationRotate90);

    const QString out = optimize(path);
    ASSERT_NE(out, path);
    QImageReader reader(out);
    EXPECT_EQ(reader.size(), QSize(683, 2048));
    // Written upright: no orientation left for a reader to apply.
    EXPECT_EQ(reader.transformation(), QImageIOHandler::TransformationNone);
}

} // namespace image_upload_optimizer_test
