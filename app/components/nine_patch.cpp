/*
 * Reads stretch and content markers from a picture's one-pixel border and draws the inside at any
 * size without distorting its fixed parts. load() caches by path and leaves the parsing to
 * fromImage(), which turns the marker lines into runs, insets and a pixmap without the border.
 * draw() then has spans() divide each axis into fixed and stretched pieces and paints every
 * combination of them in one call. A parsed patch is handed out as shared and const, so callers
 * can hold it even after the cache is reset.
 */
#include "app/components/nine_patch.h"

#include <QHash>
#include <QMutex>
#include <QPainter>

#include <algorithm>

#include "engine/process_state.h"

namespace {

struct Cache {
    QHash<QString, std::shared_ptr<const NinePatch>> byPath;
    int parses = 0;
};

Cache &cache()
{
    static Cache c;
    return c;
}

PROCESS_STATE_RESET("NinePatch", [] { cache() = Cache{}; });

bool isMarker(QRgb pixel)
{
    // Only fully opaque pure black counts; a grey or half-transparent border pixel is no marker.
    return qAlpha(pixel) == 255 && qRed(pixel) == 0 && qGreen(pixel) == 0 && qBlue(pixel) == 0;
}

// The marker runs along one border line; `at(i)` reads the i-th inner pixel of the line.
template <class At> QVector<NinePatch::Run> runs(int length, At at)
{
    // Inner pixels 1, 2 and 4 marked in a line of five give the runs {1, 2} and {4, 1}: ordered,
    // apart and never empty, which spans() relies on.
    QVector<NinePatch::Run> result;
    int i = 0;
    while (i < length) {
        if (!isMarker(at(i))) {
            ++i;
            continue;
        }
        const int start = i;
        while (i < length && isMarker(at(i)))
            ++i;
        result.push_back({start, i - start});
    }
    return result;
}

int stretchTotal(const QVector<NinePatch::Run> &stretch)
{
    int total = 0;
    for (const NinePatch::Run &run : stretch)
        total += run.length;
    return total;
}

} // namespace

std::shared_ptr<const NinePatch> NinePatch::load(const QString &path)
{
    Cache &c = cache();
    const auto found = c.byPath.constFind(path);
    // A hit may hold a null pointer, meaning the path was tried before and gave no usable patch.
    if (found != c.byPath.constEnd())
        return *found;
    std::shared_ptr<const NinePatch> patch = fromImage(QImage(path));
    // A missing picture is remembered too: the bubble falls back to the plain box without reading again.
    c.byPath.insert(path, patch);
    return patch;
}

int NinePatch::parseCount()
{
    return cache().parses;
}

std::shared_ptr<const NinePatch> NinePatch::fromImage(const QImage &source)
{
    // Below 3 pixels a side nothing would be left inside the two border lines.
    if (source.isNull() || source.width() < 3 || source.height() < 3)
        return nullptr;
    // Counted before the markers are checked, so a picture refused for lacking them is included,
    // while one that is null or too small is not.
    ++cache().parses;
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const int w = image.width() - 2;
    const int h = image.height() - 2;
    auto patch = std::make_shared<NinePatch>();
    // Top line for the horizontal runs, left line for the vertical ones. The offset of 1 skips the
    // corner, so runs are measured in the coordinates of the cropped picture.
    patch->m_stretchX = runs(w, [&](int i) { return image.pixel(i + 1, 0); });
    patch->m_stretchY = runs(h, [&](int i) { return image.pixel(0, i + 1); });
    // Both axes need at least one stretch run; this also guarantees that first() and last() below
    // have something to return.
    if (patch->m_stretchX.isEmpty() || patch->m_stretchY.isEmpty())
        return nullptr;
    const QVector<Run> contentX = runs(w, [&](int i) { return image.pixel(i + 1, image.height() - 1); });
    const QVector<Run> contentY = runs(h, [&](int i) { return image.pixel(image.width() - 1, i + 1); });
    // Without content markers the content goes where the picture stretches.
    const QVector<Run> &cx = contentX.isEmpty() ? patch->m_stretchX : contentX;
    const QVector<Run> &cy = contentY.isEmpty() ? patch->m_stretchY : contentY;
    // The insets reach from each edge to the outermost marker, ignoring gaps between runs. With w
    // = 20 and one run {5, 10}, left is 5 and right is 20 - 15 = 5.
    const int left = cx.first().start;
    const int right = w - (cx.last().start + cx.last().length);
    const int top = cy.first().start;
    const int bottom = h - (cy.last().start + cy.last().length);
    patch->m_insets = QMargins(left, top, right, bottom);
    patch->m_pixmap = QPixmap::fromImage(image.copy(1, 1, w, h));
    return patch;
}

QSize NinePatch::minimumSize() const
{
    // The size at which the stretch runs have shrunk to nothing and the fixed parts are still at
    // full scale.
    return QSize(m_pixmap.width() - stretchTotal(m_stretchX), m_pixmap.height() - stretchTotal(m_stretchY));
}

QVector<NinePatch::Span> NinePatch::spans(int sourceLength, const QVector<Run> &stretch, qreal targetLength)
{
    // Example: a source of 20 with the run {8, 4} has 16 fixed pixels. A target of 36 leaves 20
    // extra, giving pieces of 8, 20 and 8; a target of 8 scales the fixed parts by 0.5, giving 4,
    // 0 and 4.
    const int stretchable = stretchTotal(stretch);
    const int fixed = sourceLength - stretchable;
    // Fixed parts shrink evenly only when the target cannot hold them; stretch runs then vanish.
    const qreal fixedScale =
        fixed > 0 && targetLength < fixed ? std::max<qreal>(0, targetLength) / fixed : 1.0;
    const qreal extra = std::max<qreal>(0, targetLength - fixed);
    QVector<Span> result;
    qreal at = 0;
    int source = 0;
    auto add = [&](int start, int length, qreal target) {
        // Empty pieces occur when a run touches an edge. Dropping them keeps every source length
        // above zero, so draw() can divide by it.
        if (length <= 0)
            return;
        result.push_back({qreal(start), qreal(length), at, target});
        at += target;
    };
    for (const Run &run : stretch) {
        add(source, run.start - source, (run.start - source) * fixedScale);
        // Runs share the extra space in proportion to their length: with lengths 2 and 6 and 40
        // extra they get 10 and 30.
        add(run.start, run.length, stretchable > 0 ? extra * run.length / stretchable : 0);
        source = run.start + run.length;
    }
    // What follows the last run is fixed as well.
    add(source, sourceLength - source, (sourceLength - source) * fixedScale);
    return result;
}

void NinePatch::draw(QPainter &painter, const QRectF &target) const
{
    if (target.isEmpty())
        return;
    const QVector<Span> xs = spans(m_pixmap.width(), m_stretchX, target.width());
    const QVector<Span> ys = spans(m_pixmap.height(), m_stretchY, target.height());
    QVector<QPainter::PixmapFragment> fragments;
    fragments.reserve(xs.size() * ys.size());
    for (const Span &y : ys) {
        for (const Span &x : xs) {
            // Stretch runs squeezed to nothing have no area to paint.
            if (x.targetLength <= 0 || y.targetLength <= 0)
                continue;
            // A fragment is placed by its centre and scaled around it, hence the half lengths
            // added to the start positions.
            fragments.push_back(QPainter::PixmapFragment::create(
                QPointF(target.x() + x.targetStart + x.targetLength / 2,
                        target.y() + y.targetStart + y.targetLength / 2),
                QRectF(x.sourceStart, y.sourceStart, x.sourceLength, y.sourceLength),
                x.targetLength / x.sourceLength, y.targetLength / y.sourceLength));
        }
    }
    painter.drawPixmapFragments(fragments.constData(), fragments.size(), m_pixmap);
}
