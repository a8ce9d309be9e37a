#include "app/views/chat/rows/own_bubble_shade.h"

#include <QHash>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "app/components/nine_patch.h"
#include "engine/process_state.h"

namespace own_bubble_shade {

namespace {

// The luminance of the pictures' light fills; a pixel this light or lighter gets kMaxLuminance, darker
// ones (pattern, outline) proportionally less, so the pattern stays visible.
constexpr double kReferenceLuminance = 0.85;
constexpr double kMinLuminance = 0.03;
// Pastel fills carry little colour; the shade lifts their saturation so the hue still shows when dark.
constexpr float kMinSaturation = 0.6f;
// Shaded pictures kept per source and size (a handful of bubbles are on screen at a time).
constexpr int kMaxCachedPictures = 64;

QHash<QString, std::shared_ptr<const NinePatch>> &patches()
{
    static QHash<QString, std::shared_ptr<const NinePatch>> cache;
    return cache;
}

QHash<QString, QImage> &pictures()
{
    static QHash<QString, QImage> cache;
    return cache;
}

PROCESS_STATE_RESET("OwnBubbleShade", [] {
    patches().clear();
    pictures().clear();
});

double linear(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

QRgb deepPixel(QRgb px)
{
    const int alpha = qAlpha(px);
    if (alpha == 0)
        return px;
    const QColor colour(qRed(px), qGreen(px), qBlue(px));
    const double own = OwnBubbleShade::luminance(colour);
    const double target = std::min(own, std::clamp(OwnBubbleShade::kMaxLuminance * own / kReferenceLuminance,
                                                   kMinLuminance, OwnBubbleShade::kMaxLuminance));
    float hue = 0, saturation = 0, lightness = 0;
    colour.getHslF(&hue, &saturation, &lightness);
    if (hue < 0) {
        hue = 0;
        saturation = 0;
    } else {
        saturation = std::max(saturation, kMinSaturation);
    }
    // The lightest shade of this hue and saturation whose luminance stays at or under the target.
    float low = 0, high = lightness;
    for (int i = 0; i < 16; ++i) {
        const float mid = (low + high) / 2;
        if (OwnBubbleShade::luminance(QColor::fromHslF(hue, saturation, mid)) <= target)
            low = mid;
        else
            high = mid;
    }
    const QColor shaded = QColor::fromHslF(hue, saturation, low);
    return qRgba(shaded.red(), shaded.green(), shaded.blue(), alpha);
}

} // namespace

} // namespace own_bubble_shade

double OwnBubbleShade::luminance(const QColor &color)
{
    using own_bubble_shade::linear;
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
}

double OwnBubbleShade::contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QImage OwnBubbleShade::deepen(const QImage &picture)
{
    if (picture.isNull())
        return picture;
    QImage out = picture.convertToFormat(QImage::Format_ARGB32);
    QHash<QRgb, QRgb> done;
    for (int y = 0; y < out.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const auto it = done.constFind(line[x]);
            if (it != done.constEnd()) {
                line[x] = *it;
                continue;
            }
            const QRgb shaded = own_bubble_shade::deepPixel(line[x]);
            done.insert(line[x], shaded);
            line[x] = shaded;
        }
    }
    out.setDevicePixelRatio(picture.devicePixelRatio());
    return out;
}

std::shared_ptr<const NinePatch> OwnBubbleShade::ninePatch(const QString &path)
{
    auto &cache = own_bubble_shade::patches();
    if (const auto it = cache.constFind(path); it != cache.constEnd())
        return *it;
    QImage raw(path);
    if (raw.width() < 3 || raw.height() < 3)
        return nullptr;
    raw = raw.convertToFormat(QImage::Format_ARGB32);
    // The marker border stays as it is; only the picture inside it is shaded.
    const QImage inner = deepen(raw.copy(1, 1, raw.width() - 2, raw.height() - 2));
    {
        QPainter painter(&raw);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(1, 1, inner);
    }
    std::shared_ptr<const NinePatch> patch = NinePatch::fromImage(raw);
    cache.insert(path, patch);
    return patch;
}

QImage OwnBubbleShade::picture(const QString &source, const QImage &picture)
{
    auto &cache = own_bubble_shade::pictures();
    const QString key = source + QLatin1Char('@') + QString::number(picture.width()) + QLatin1Char('x') +
                        QString::number(picture.height());
    if (const auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    if (cache.size() >= own_bubble_shade::kMaxCachedPictures)
        cache.clear();
    const QImage shaded = deepen(picture);
    cache.insert(key, shaded);
    return shaded;
}
