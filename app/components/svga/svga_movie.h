#pragma once

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTransform>
#include <QVector>

#include <memory>
#include <optional>
#include <stdexcept>

// A file that is not a movie this client plays; what() says why (for the debug log, not for the user).
class SvgaError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One decoded SVGA 2.x animation: the view box, the frame rate, the pictures by key and the sprites with
// their per-frame state. Files come from anyone in a room, so decoding checks every length and caps every
// size before it allocates; the result is immutable and shared by copies (a copy costs a pointer).
class SvgaMovie {
public:
    // The caps of a file. The input is the compressed file as downloaded.
    static constexpr qint64 kMaxInflatedBytes = 64LL * 1024 * 1024;
    static constexpr int kMaxViewBox = 4096;
    static constexpr int kMaxFrames = 1500;
    static constexpr int kMaxSprites = 512;
    static constexpr int kMaxImageSide = 2048;
    // All pictures of a movie together, in pixels (128 MiB of ARGB): many small files declaring large
    // pictures must not add up to gigabytes.
    static constexpr qint64 kMaxTotalPixels = 32LL * 1024 * 1024;
    static constexpr int kDefaultFps = 20;
    // What the vector content may hold. Shapes are counted as decoded: a "keep" frame shares the previous
    // frame's shapes and adds none.
    static constexpr int kMaxShapesPerFrame = 256;
    static constexpr int kMaxPathElements = 4096; // per path (shape or clip); a cubic segment is three
    static constexpr int kMaxTotalShapes = 16384;
    static constexpr qint64 kMaxTotalPathElements = 256 * 1024;
    static constexpr int kMaxSpriteFrames = 65536; // frames of all sprites together
    static constexpr int kMaxImages = 128;
    // What one frame may cost to paint, summed over its sprites: the path elements it fills or strokes
    // (clips included), the area it covers in view boxes (each picture and each shape count their
    // transformed bounds, a picture at most one view box and a sprite's shapes at most one each; a sprite
    // drawn through a mask adds three for the two layers and their blend) and the sprites drawn through a
    // mask.
    static constexpr qint64 kMaxFramePathElements = 32768;
    static constexpr double kMaxFrameCoverage = 24;
    static constexpr int kMaxFrameMattes = 4;

    struct Style {
        std::optional<QColor> fill;
        std::optional<QColor> stroke;
        double strokeWidth = 0;
        Qt::PenCapStyle lineCap = Qt::FlatCap;
        Qt::PenJoinStyle lineJoin = Qt::MiterJoin;
        double miterLimit = 0;
        double dash = 0;
        double gap = 0;
        double dashOffset = 0;
    };
    struct Shape {
        QPainterPath path; // in the shape's own space
        QTransform transform;
        Style style;
    };
    struct Frame {
        double alpha = 0;
        QRectF layout;
        QTransform transform;
        QPainterPath clipPath; // empty: no clip
        QVector<Shape> shapes; // a "keep" frame shares the previous frame's shapes (no copy)
        // What its shapes and clip cost to paint: their path elements, and the area the shapes' bounds (with
        // half the pen) cover in the sprite's own space.
        qint64 pathElements = 0;
        double shapesArea = 0;
    };
    struct Sprite {
        QString imageKey;
        QString matteKey;
        QVector<Frame> frames;
        // The sprite whose picture masks this one (its imageKey is this one's matteKey), -1 for none.
        int matteIndex = -1;
        // Another sprite's mask: drawn only through that sprite, never on its own.
        bool isMatte = false;
    };

    // An empty movie (no frames); isNull() answers true.
    SvgaMovie();

    // Inflates and reads `bytes`; throws SvgaError with the reason when the file breaks a rule or a cap.
    // Safe off the UI thread.
    static SvgaMovie decode(const QByteArray &bytes);

    bool isNull() const;
    QString version() const;
    QSizeF viewBox() const;
    int fps() const;
    int frameCount() const;
    const QVector<Sprite> &sprites() const;
    const QHash<QString, QImage> &images() const;
    // About how much memory the decoded movie holds (pictures, frames, shapes and paths), for caches.
    qint64 byteCost() const;

private:
    struct Data;
    std::shared_ptr<const Data> d;
};
