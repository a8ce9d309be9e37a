#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "app/components/svga/svga_movie.h"
#include "tests/support/svga_writer.h"

namespace {

// The seeds of the decoder's fuzz harness, as the writer makes them: a first byte picks the form (even: the
// protobuf, compressed by the harness; odd: the file).
std::vector<std::pair<QString, QByteArray>> expectedSeeds()
{
    using namespace svga_writer;
    Movie plain = sampleMovie(2);
    Movie vectorOnly = sampleMovie(3);
    vectorOnly.images.clear();
    vectorOnly.sprites = {vectorOnly.sprites[2]};
    // Near the bounds, so the search starts beside them: a frame of many shapes, a long path and a clip,
    // and keep frames after shapes.
    Movie manyShapes;
    Frame crowded{1, {}, {}, {}, {}};
    for (int i = 0; i < SvgaMovie::kMaxShapesPerFrame; ++i) {
        Shape s;
        s.type = 1 + i % 2;
        s.rect = QRectF(i % 90, i % 70, 5, 5);
        s.centre = QPointF(i % 90, i % 70);
        s.radiusX = s.radiusY = 3;
        s.fill = QColor::fromHsv(i % 360, 200, 200);
        crowded.shapes.push_back(s);
    }
    manyShapes.sprites.push_back(Sprite{QStringLiteral("crowd"), {}, {crowded}});
    Movie longPath;
    QString d = QStringLiteral("M0 0");
    for (int i = 0; i < 1000; ++i)
        d += (i % 3 ? QStringLiteral(" L%1 %2") : QStringLiteral(" Q%1 %2 %2 %1")).arg(i % 97).arg(i * 7 % 89);
    Shape stroked;
    stroked.d = d;
    stroked.stroke = Qt::black;
    stroked.strokeWidth = 2;
    longPath.sprites.push_back(Sprite{QStringLiteral("line"), {}, {Frame{1, {}, {}, d.left(400) + QStringLiteral(" Z"), {stroked}}}});
    Movie keeps = sampleMovie(1);
    keeps.frames = 40;
    keeps.images.clear();
    Sprite kept = keeps.sprites[2];
    Shape keepShape;
    keepShape.type = 3;
    for (int f = 1; f < 40; ++f)
        kept.frames.push_back(Frame{1, {}, QTransform::fromTranslate(f, 0), {}, {keepShape}});
    keeps.sprites = {kept};
    return {
        {QStringLiteral("sample_protobuf"), QByteArray(1, '\0') + protobuf(plain)},
        {QStringLiteral("sample_file"), QByteArray(1, '\1') + write(plain)},
        {QStringLiteral("vector_protobuf"), QByteArray(1, '\0') + protobuf(vectorOnly)},
        {QStringLiteral("many_shapes_protobuf"), QByteArray(1, '\0') + protobuf(manyShapes)},
        {QStringLiteral("long_path_protobuf"), QByteArray(1, '\0') + protobuf(longPath)},
        {QStringLiteral("keep_frames_protobuf"), QByteArray(1, '\0') + protobuf(keeps)},
    };
}

} // namespace

// Each seed in the repository is there and decodes (so the search starts from movies that play).
// TELVI_WRITE_SVGA_SEEDS=1 writes them afresh from the writer.
TEST(SvgaFuzzSeeds, AreTheWritersMoviesAndDecode)
{
    const QDir dir(qEnvironmentVariable("TELVI_TEST_SOURCE_DIR") +
                   QStringLiteral("/fuzz/corpus/svga_decode"));
    const bool write = qEnvironmentVariable("TELVI_WRITE_SVGA_SEEDS") == QLatin1String("1");
    for (const auto &[name, bytes] : expectedSeeds()) {
        QFile file(dir.filePath(name));
        if (write) {
            QDir().mkpath(dir.path());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bytes);
            file.close();
        }
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        const QByteArray seed = file.readAll();
        ASSERT_FALSE(seed.isEmpty()) << name.toStdString();
        const QByteArray body = seed.mid(1);
        SvgaMovie movie;
        EXPECT_NO_THROW(movie = SvgaMovie::decode(seed[0] % 2 == 0 ? svga_writer::compress(body) : body))
            << name.toStdString();
        EXPECT_GE(movie.sprites().size(), 1) << name.toStdString();
    }
}
