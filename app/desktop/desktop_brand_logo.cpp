/*
 * Draws the logo clipped to a rounded square, both for the widget and for off-screen images. Both
 * go through paintLogo and share one lazily created SVG renderer, with a plain blue fill when the
 * artwork cannot be read.
 */
#include "app/desktop/desktop_brand_logo.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

#include <algorithm>

// The resources are compiled into the static library the tests link; without a reference their object
// would be left out of test programs.
static void initBrandResources()
{
    // This macro must be used outside any namespace, which is why the function stands apart from
    // the helpers below.
    Q_INIT_RESOURCE(brand);
}

namespace {

QSvgRenderer &renderer()
{
    static QSvgRenderer *svg = [] {
        // The resource has to be registered before the renderer opens its path. The renderer is
        // created once and kept until the process ends.
        initBrandResources();
        return new QSvgRenderer(QString::fromLatin1(DesktopBrandLogo::resourcePath));
    }();
    return *svg;
}

void paintLogo(QPainter &p, const QRectF &box, qreal radius)
{
    // Saving and restoring keeps the clip and render hints from leaking into the caller's later
    // drawing.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(box, radius, radius);
    p.setClipPath(clip);
    if (renderer().isValid())
        renderer().render(&p, box);
    else
        p.fillRect(box, QColor(0x2F, 0x5B, 0xEA));
    p.restore();
}

} // namespace

const char *const DesktopBrandLogo::resourcePath = ":/assets/launcher/logo.svg";

DesktopBrandLogo::DesktopBrandLogo(int side, qreal cornerRadius, QWidget *parent)
    : QWidget(parent), m_side(side), m_radius(cornerRadius)
{
    setObjectName(QStringLiteral("brand-logo"));
    setAccessibleName(QStringLiteral("Telvi"));
    setAttribute(Qt::WA_TranslucentBackground);
}

bool DesktopBrandLogo::artworkAvailable()
{
    return renderer().isValid();
}

QImage DesktopBrandLogo::render(int side, qreal cornerRadius)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, and the clipped corners are not painted afterwards.
    image.fill(Qt::transparent);
    QPainter p(&image);
    paintLogo(p, QRectF(0, 0, side, side), cornerRadius);
    return image;
}

void DesktopBrandLogo::paintEvent(QPaintEvent *)
{
    const qreal side = std::min(width(), height());
    // The corners keep their proportion when the logo is shrunk.
    const qreal radius = m_side > 0 ? m_radius * side / m_side : m_radius;
    // Centres the square along the longer side. With m_side 40 and radius 8, a 60x20 widget gets
    // side 20, radius 4 and a box starting at (20, 0).
    const QRectF box((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    QPainter p(this);
    paintLogo(p, box, radius);
}
