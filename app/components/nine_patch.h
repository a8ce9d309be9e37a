#pragma once

#include <QImage>
#include <QMargins>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QVector>

#include <memory>

class QPainter;

// A stretchable picture in the ".9.png" form: the outer 1-pixel border holds black markers. Runs on the
// top and left edges mark the parts that stretch; runs on the bottom and right edges mark where content
// goes. Corners and other unmarked parts keep their size, so a bubble keeps its rounded corners and tail
// at any size.
class NinePatch {
public:
    struct Run {
        int start = 0; // in the picture without its border
        int length = 0;
    };

    // The picture read from a file or resource, parsed once per path for the whole process; null when it
    // cannot be read or carries no stretch markers.
    static std::shared_ptr<const NinePatch> load(const QString &path);
    // Parses a picture with its marker border; null when it is no nine-patch.
    static std::shared_ptr<const NinePatch> fromImage(const QImage &image);
    // How many pictures were parsed (not served from the cache) so far.
    static int parseCount();

    QSize size() const { return m_pixmap.size(); }
    const QVector<Run> &stretchX() const { return m_stretchX; }
    const QVector<Run> &stretchY() const { return m_stretchY; }
    // The distances from the edges to the content area, in the picture's pixels.
    QMargins contentInsets() const { return m_insets; }
    // The smallest size that keeps every fixed part whole.
    QSize minimumSize() const;

    // Draws the picture over `target`: fixed parts keep their size (shrunk evenly when the target is
    // smaller than they are), stretch runs share the rest in proportion to their length.
    void draw(QPainter &painter, const QRectF &target) const;

    // The source and target spans along one axis, in order (exposed for tests).
    struct Span {
        qreal sourceStart, sourceLength, targetStart, targetLength;
    };
    static QVector<Span> spans(int sourceLength, const QVector<Run> &stretch, qreal targetLength);

private:
    QPixmap m_pixmap; // without the marker border
    QVector<Run> m_stretchX;
    QVector<Run> m_stretchY;
    QMargins m_insets;
};
