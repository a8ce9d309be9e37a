#pragma once

#include <QColor>
#include <QImage>
#include <QString>

#include <memory>

class NinePatch;

// The user's own messages stand in white text, on the plain blue box and on a chosen bubble picture
// alike. The bubble pictures are light (the others' messages stand on them in dark text), so an own
// bubble is drawn in a deep shade of its picture: hue, pattern and shape kept, every pixel darkened to
// a luminance under which white text keeps a contrast of at least 4.5 : 1.
class OwnBubbleShade {
public:
    OwnBubbleShade() = delete;

    // The highest relative luminance a shaded pixel gets: white on it has a contrast of 5 : 1.
    static constexpr double kMaxLuminance = 0.16;

    // The picture in its deep shade (pure; alpha kept).
    static QImage deepen(const QImage &picture);
    // The nine-patch at `path` with its picture in the deep shade (markers kept); null as NinePatch::load.
    // Built once per path.
    static std::shared_ptr<const NinePatch> ninePatch(const QString &path);
    // `picture` (decoded from `source`) in the deep shade; kept per source and size.
    static QImage picture(const QString &source, const QImage &picture);

    // WCAG relative luminance and contrast ratio.
    static double luminance(const QColor &color);
    static double contrast(const QColor &a, const QColor &b);
};
