#pragma once

#include <QByteArray>
#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QTransform>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

// Writes effect movies for tests, seeds and benchmarks: the protobuf of a movie, zlib-compressed, with the
// field numbers the decoder reads. Also the single fields, so a test can build a broken file by hand.
namespace svga_writer {

struct Shape {
    int type = 0; // 0 path, 1 rect, 2 ellipse, 3 keep the previous frame's
    QString d;
    QRectF rect;
    double cornerRadius = 0;
    QPointF centre;
    double radiusX = 0;
    double radiusY = 0;
    std::optional<QColor> fill;
    std::optional<QColor> stroke;
    double strokeWidth = 0;
    std::optional<QTransform> transform;
};

struct Frame {
    double alpha = 1;
    QRectF layout;
    std::optional<QTransform> transform;
    QString clipPath;
    std::vector<Shape> shapes;
};

struct Sprite {
    QString imageKey;
    QString matteKey;
    std::vector<Frame> frames;
};

struct Movie {
    QString version = QStringLiteral("2.0.0");
    double width = 100;
    double height = 100;
    std::int64_t fps = 20;
    std::int64_t frames = 1;
    std::vector<std::pair<QString, QByteArray>> images;
    std::vector<Sprite> sprites;
};

// Fields of the wire.
QByteArray varintField(int field, std::uint64_t value);
QByteArray floatField(int field, float value);
QByteArray bytesField(int field, const QByteArray &payload);

// The movie's protobuf, uncompressed.
QByteArray protobuf(const Movie &movie);
// A zlib stream of `bytes`.
QByteArray compress(const QByteArray &bytes);
// The file: compress(protobuf(movie)).
QByteArray write(const Movie &movie);

// A PNG of one colour.
QByteArray png(QSize size, QColor colour);

// A small movie with every kind of content: two picture sprites (one moved by its transform, one clipped),
// a vector sprite with a path, a rect and an ellipse and a "keep" frame, and a sprite drawn through a matte.
Movie sampleMovie(int frames = 3);

} // namespace svga_writer
