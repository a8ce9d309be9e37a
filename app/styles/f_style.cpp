/*
 * Keeps one process-wide font offset and computes text sizes from it on each read, so no size is
 * cached here. Icons take a separate path: a code point selects an SVG body, which is wrapped with
 * the stroke colour, rasterised into a pixmap and gathered into a QIcon at two pixel ratios. The
 * unread badge is a small self-painting widget that keeps its own fixed text size. A new offset
 * changes what the getters return but repaints nothing, so callers must refresh their widgets
 * themselves.
 */
#include "app/styles/f_style.h"

#include <QFontDatabase>

#include <QGuiApplication>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QSvgRenderer>
#include <QWidget>

#include "app/utils/sp_util.h"
#include "engine/process_state.h"

namespace {

double g_offset = 0.0;
PROCESS_STATE_RESET("FStyle", [] { g_offset = 0.0; });

// The icon font's glyphs, drawn from our own outlines (24x24 view box, stroked in the icon's colour).
const QHash<int, QString> &glyphs()
{
    // Built on the first call and kept, so iterators from separate calls belong to the same map.
    // The bodies carry no stroke settings because glyphSvg() supplies them. A segment such as
    // "h.01" is almost without length, and the round line caps turn it into a dot.
    static const QHash<int, QString> map = {
        // plus
        {0xE62D, QStringLiteral("<path d='M12 5v14M5 12h14'/>")},
        // more (horizontal dots)
        {0xE653, QStringLiteral("<circle cx='5' cy='12' r='1.4'/><circle cx='12' cy='12' r='1.4'/>"
                                "<circle cx='19' cy='12' r='1.4'/>")},
        // forward chevron of list rows
        {0xE65B, QStringLiteral("<path d='M9 5l7 7-7 7'/>")},
        // back arrow of the navigation bar
        {0xE65C, QStringLiteral("<path d='M15 5l-7 7 7 7'/>")},
        // muted bell
        {0xE699, QStringLiteral("<path d='M6 17h12l-1.5-2V10a4.5 4.5 0 0 0-9 0v5z'/>"
                                "<path d='M10.5 19.5a1.5 1.5 0 0 0 3 0'/><path d='M4 4l16 16'/>")},
        // close
        {0xE6CC, QStringLiteral("<path d='M6 6l12 12M18 6L6 18'/>")},
        // settings gear
        {0xE722,
         QStringLiteral("<circle cx='12' cy='12' r='3'/>"
                        "<path d='M12 2.5v3M12 18.5v3M2.5 12h3M18.5 12h3M5.3 5.3l2.1 2.1M16.6 16.6l2.1 2.1"
                        "M5.3 18.7l2.1-2.1M16.6 7.4l2.1-2.1'/>")},
        // more (vertical dots)
        {0xE93E, QStringLiteral("<circle cx='12' cy='5' r='1.4'/><circle cx='12' cy='12' r='1.4'/>"
                                "<circle cx='12' cy='19' r='1.4'/>")},
        // comment: a speech bubble
        {FStyle::glyphComment,
         QStringLiteral("<path d='M4 5.5A1.5 1.5 0 0 1 5.5 4h13A1.5 1.5 0 0 1 20 5.5v9a1.5 1.5 "
                        "0 0 1-1.5 1.5H10l-4.5 4v-4h0A1.5 1.5 0 0 1 4 14.5z'/>")},
        // star, outline and filled
        {FStyle::glyphStar,
         QStringLiteral("<path d='M12 3.5l2.6 5.3 5.9.9-4.3 4.1 1 5.8L12 16.8l-5.2 2.8 1-5.8"
                        "-4.3-4.1 5.9-.9z'/>")},
        {FStyle::glyphStarFilled,
         QStringLiteral("<path fill='currentColor' d='M12 3.5l2.6 5.3 5.9.9-4.3 4.1 1 5.8"
                        "L12 16.8l-5.2 2.8 1-5.8-4.3-4.1 5.9-.9z'/>")},
        // at sign
        {FStyle::glyphAt,
         QStringLiteral("<circle cx='12' cy='12' r='3.5'/>"
                        "<path d='M15.5 8.5v4.5a2.5 2.5 0 0 0 5 0V12a8.5 8.5 0 1 0-3.5 6.9'/>")},
        // smiling face
        {FStyle::glyphSmile,
         QStringLiteral("<circle cx='12' cy='12' r='8.5'/><path d='M8.5 14s1.3 2 3.5 2 3.5-2 "
                        "3.5-2'/><path d='M9.5 9.5h.01M14.5 9.5h.01'/>")},
        // picture: a frame with a sun and a hill
        {FStyle::glyphPicture,
         QStringLiteral("<rect x='3.5' y='4.5' width='17' height='15' rx='2'/>"
                        "<circle cx='9' cy='10' r='1.6'/><path d='M20.5 16l-5-5-9 8.5'/>")},
        // person
        {FStyle::glyphPerson, QStringLiteral("<circle cx='12' cy='8' r='3.8'/>"
                                             "<path d='M4.5 20v-.5a7.5 7.5 0 0 1 15 0v.5'/>")},
        // info: i in a circle
        {FStyle::glyphInfo,
         QStringLiteral("<circle cx='12' cy='12' r='8.5'/><path d='M12 16v-4.5M12 8h.01'/>")},
        // payment card
        {FStyle::glyphCard, QStringLiteral("<rect x='2.5' y='5.5' width='19' height='13' rx='2'/>"
                                           "<path d='M2.5 10h19M6.5 15h3'/>")},
        // keyboard
        {FStyle::glyphKeyboard,
         QStringLiteral("<rect x='2.5' y='6' width='19' height='12' rx='2'/>"
                        "<path d='M6.5 10h.01M10 10h.01M14 10h.01M17.5 10h.01M8 14h8'/>")},
    };
    return map;
}

// Wraps a glyph body in a complete SVG document. HexRgb drops the alpha channel, so alpha travels
// separately as stroke and fill opacity: alpha 128 becomes about 0.5. The "color" attribute is
// what a body with fill='currentColor' resolves to; without it the filled star would not take the
// icon's colour.
QByteArray glyphSvg(const QString &body, const QColor &color)
{
    const QString c = color.name(QColor::HexRgb);
    const QString svg =
        QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24' fill='none' stroke='%1' "
                       "stroke-width='2' stroke-linecap='round' stroke-linejoin='round' stroke-opacity='%2' "
                       "color='%1' fill-opacity='%2'><g>%3</g></svg>")
            .arg(c)
            .arg(color.alphaF())
            .arg(body);
    return svg.toUtf8();
}

// The text is fixed at construction, so a changed count needs a new badge. An empty text marks the
// dot form, and paintEvent() relies on that to stop after the circle.
class Badge : public QWidget {
public:
    Badge(int count, bool isdot, QWidget *parent)
        : QWidget(parent), m_text(isdot ? QString() : FStyle::badgeText(count))
    {
        const int side = isdot ? 9 : 18;
        setFixedSize(side, side);
        setAttribute(Qt::WA_TranslucentBackground);
        setAccessibleName(m_text);
        setProperty("badgeText", m_text);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(FStyle::badgeColor());
        p.drawEllipse(rect());
        if (m_text.isEmpty())
            return;
        QFont f = font();
        f.setPixelSize(10); // fixed: the badge does not follow the font-size offset
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
};

} // namespace

double FStyle::fontOffset()
{
    return g_offset;
}

// Readers keep seeing the previous offset until the stored value has arrived, so code that needs
// the user's sizes must await this task first.
QCoro::Task<void> FStyle::initFontSizeChange()
{
    const double offset = co_await SpUtil::getChangeFontSize();
    applyFontOffset(offset);
}

void FStyle::applyFontOffset(double offset)
{
    // Every size is derived from the one offset at each read, so none can lag behind a change.
    g_offset = offset;
}

double FStyle::fontSize10()
{
    return 10 + g_offset;
}
double FStyle::fontSize11()
{
    return 11 + g_offset;
}
double FStyle::fontSize12()
{
    return 12 + g_offset;
}
double FStyle::fontSize13()
{
    return 13 + g_offset;
}
double FStyle::fontSize14()
{
    return 14 + g_offset;
}
double FStyle::fontSize15()
{
    return 15 + g_offset;
}
double FStyle::fontSize16()
{
    return 16 + g_offset;
}
double FStyle::fontSize18()
{
    return 18 + g_offset;
}
double FStyle::fontSize20()
{
    return 20 + g_offset;
}

QColor FStyle::primaryColorBackgroundColor()
{
    return QColor(0xBB, 0xDE, 0xFB);
}

bool FStyle::hasIconGlyph(int codePoint)
{
    return glyphs().contains(codePoint);
}

// Renders at physical resolution and then labels the pixmap with its ratio: size 18 at ratio 2
// gives 36x36 pixels that lay out as 18x18. An unknown code point or a size of zero or less gives
// a null pixmap.
QPixmap FStyle::iconfontPixmap(int codePoint, double size, std::optional<QColor> color,
                               qreal devicePixelRatio)
{
    const auto it = glyphs().constFind(codePoint);
    if (it == glyphs().constEnd() || size <= 0)
        return {};
    // The palette is read now and the colour is baked into the pixels, so an icon drawn earlier
    // does not follow a later palette change.
    const QColor c = color.value_or(QGuiApplication::palette().color(QPalette::WindowText));
    QSvgRenderer renderer(glyphSvg(*it, c));
    // A tiny positive size could round to 0 and leave nothing to paint on, hence the minimum of
    // one pixel.
    const int px = qMax(1, qRound(size * devicePixelRatio));
    QPixmap pm(px, px);
    pm.fill(Qt::transparent);
    {
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // Mirrors the x axis inside the pixmap: with px = 24, a point at x = 5 lands at 19.
        // Without the translation the flipped drawing would fall left of the pixmap.
        if (QGuiApplication::layoutDirection() == Qt::RightToLeft) {
            p.translate(px, 0);
            p.scale(-1, 1);
        }
        renderer.render(&p, QRectF(0, 0, px, px));
    }
    // Set only after painting, because the painter above works in physical pixels; an earlier
    // ratio would scale its coordinates a second time.
    pm.setDevicePixelRatio(devicePixelRatio);
    return pm;
}

// Holds renderings for ratios 1 and 2, from which QIcon picks or scales. The check up front avoids
// rendering for unknown glyphs, and a size of zero or less also ends in a null icon because null
// pixmaps are not added.
QIcon FStyle::iconfont(int codePoint, double size, std::optional<QColor> color)
{
    if (!hasIconGlyph(codePoint))
        return {};
    QIcon icon;
    icon.addPixmap(iconfontPixmap(codePoint, size, color, 1.0));
    icon.addPixmap(iconfontPixmap(codePoint, size, color, 2.0));
    return icon;
}

QString FStyle::badgeText(int count)
{
    // Caps the text at two digits so it fits the 18-pixel circle: 99 and 100 both show "99".
    return count > 99 ? QStringLiteral("99") : QString::number(count);
}

QColor FStyle::badgeColor()
{
    return QColor(0xFF, 0x52, 0x52);
}

// With a parent, Qt deletes the badge together with it; without one, the caller owns the widget.
QWidget *FStyle::badge(int count, bool isdot, QWidget *parent)
{
    return new Badge(count, isdot, parent);
}

QString FStyle::colourEmojiFamily()
{
    // The font database is searched once, on the first call, so a font installed later goes
    // unnoticed until the process restarts. The candidates are tried in order and the first
    // installed one wins.
    static const QString family = [] {
        const QStringList installed = QFontDatabase::families();
        for (const QString &candidate : {QStringLiteral("Noto Color Emoji"), QStringLiteral("Segoe UI Emoji"),
                                         QStringLiteral("Apple Color Emoji"), QStringLiteral("Twemoji")}) {
            if (installed.contains(candidate))
                return candidate;
        }
        return QString();
    }();
    return family;
}
