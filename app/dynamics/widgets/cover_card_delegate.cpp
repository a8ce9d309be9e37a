/*
 * Turns the card a subclass supplies into named regions and paints from those regions alone,
 * without asking for the card again. Row height and layout both wrap the title through titleLines
 * with the same font, so a change to the measurements of one must be made in the other. Covers are
 * fetched by address through m_covers, whose loaded signal is passed on as picturesChanged, and
 * m_drawn supplies the image to paint. A click on a region ends in the subclass's open.
 */
#include "app/dynamics/widgets/cover_card_delegate.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTextLayout>

#include <algorithm>

#include "app/dynamics/widgets/picture_error_view.h"
#include "app/theme/theme_manager.h"
#include "app/views/contact/widget/drawn_pictures.h"
#include "app/views/contact/widget/row_avatar_cache.h"
#include "l10n/s.h"

namespace {

constexpr int kCoverCardTitleLines = 2;
constexpr int kCoverCardSubtitleHeight = 18;
constexpr int kCoverCardTitlePixels = 14;

int coverCardScreenPixels()
{
    // Screen geometry is in logical pixels, so it is multiplied by the pixel ratio. Without a
    // screen, a fixed width stands in.
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 1080;
    return std::max(1, qRound(screen->geometry().width() * screen->devicePixelRatio()));
}

} // namespace

CoverCardDelegate::CoverCardDelegate(Shape shape, QWidget *context)
    : RowDelegate(context), m_shape(shape), m_context(context),
      m_drawn(std::make_unique<DrawnPictures>(16 * 1024 * 1024))
{
    // Never wider than the screen in device pixels: a cover is never shown larger.
    const qreal dpr = context ? context->devicePixelRatioF() : 1.0;
    // At a pixel ratio of 2, the row shape wants 90 * 2 = 180 pixels and the tall shape 400 * 2 =
    // 800, before the screen limit applies. The ratio is read once, here; the decode width does
    // not follow later changes.
    const int wanted = shape == Shape::row ? qRound(kRowCover * dpr) : qRound(400 * dpr);
    m_decodeWidth = std::min(wanted, coverCardScreenPixels());
    m_covers = new RowAvatarCache(QSize(m_decodeWidth, 0), this);
    connect(m_covers, &RowAvatarCache::loaded, this, &CoverCardDelegate::picturesChanged);
    // The region's name is ignored, so each region that reports a click opens the card. The
    // guarded pointer makes a click do nothing once the context widget is gone.
    connect(this, &RowDelegate::regionClicked, this, [this](const QModelIndex &index, const QString &) {
        if (m_context)
            open(m_context, index);
    });
}

// Defined here because destroying the unique_ptr needs the full DrawnPictures type, which the
// header only forward-declares.
CoverCardDelegate::~CoverCardDelegate() = default;

QFont CoverCardDelegate::titleFont() const
{
    QFont font;
    font.setPixelSize(kCoverCardTitlePixels);
    return font;
}

// Breaks the title into at most two lines and returns them as separate strings, so that measuring
// and painting use the same breaks. An empty title or a width of zero or less gives no lines.
QStringList CoverCardDelegate::titleLines(const QString &title, int width) const
{
    QStringList lines;
    if (title.isEmpty() || width <= 0)
        return lines;
    const QFontMetrics metrics(titleFont());
    QTextLayout layout(title, titleFont());
    layout.beginLayout();
    while (lines.size() < kCoverCardTitleLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        const QString text = title.mid(line.textStart(), line.textLength());
        // On the last permitted line, if text remains, everything from that line's start is elided
        // to the width. With 30 characters and lines covering 0 to 11 and 12 to 23, the second
        // line becomes the elided text from character 12 on.
        if (lines.size() == kCoverCardTitleLines - 1 && line.textStart() + line.textLength() < title.size()) {
            lines << metrics.elidedText(title.mid(line.textStart()), Qt::ElideRight, width);
            break;
        }
        lines << text.trimmed();
    }
    layout.endLayout();
    return lines;
}

int CoverCardDelegate::rowHeight(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const std::optional<Card> card = cardAt(index);
    if (!card)
        return defaultRowHeight;
    const int lineHeight = QFontMetrics(titleFont()).height();
    if (m_shape == Shape::row)
        return kRowCover + 2 * kPadding;
    const int width = option.rect.width();
    // Room for one line is kept even when the title is empty.
    const int lines = std::max<qsizetype>(1, titleLines(card->title, width - 2 * kPadding).size());
    // At width 180 with a 20 pixel line height, two title lines and a subtitle, this is 240 + 8 +
    // 40 + 18 + 8 = 314. The 4 pixel gap above the subtitle is taken from the bottom padding.
    return width * 4 / 3 + kPadding + int(lines) * lineHeight +
           (card->subtitle.isEmpty() ? 0 : kCoverCardSubtitleHeight) + kPadding;
}

RowLayout CoverCardDelegate::layoutRow(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    RowLayout l;
    const std::optional<Card> card = cardAt(index);
    if (!card)
        return l;
    const QRect r = option.rect;
    const int lineHeight = QFontMetrics(titleFont()).height();
    const QString address = card->cover.isEmpty() ? QString() : coverAddress(card->cover);
    QRect cover;
    QRect text;
    if (m_shape == Shape::row) {
        cover = QRect(r.left() + kPadding, r.top() + kPadding, kRowCover, kRowCover);
        // QRect's right() is the last pixel inside, hence the added 1. For a row 300 wide from 0,
        // the cover ends at 97 and the text starts at 106 with width 299 - 97 - 16 = 186, leaving
        // 8 pixels at the right.
        text = QRect(cover.right() + 1 + kPadding, cover.top(), r.right() - cover.right() - 2 * kPadding,
                     kRowCover);
    } else {
        cover = QRect(r.left(), r.top(), r.width(), r.width() * 4 / 3);
        text = QRect(r.left() + kPadding, cover.bottom() + 1 + kPadding, r.width() - 2 * kPadding,
                     r.bottom() - cover.bottom() - kPadding);
    }
    l.add(QStringLiteral("cover"), cover, address);
    // The error region lies over the cover region, which stays in the layout with its address.
    if (address.isEmpty() || m_covers->failed(address))
        l.add(QStringLiteral("cover.error"), cover, S::current()->dynamics_image_load_fail());
    const QStringList lines = titleLines(card->title, text.width());
    int y = text.top();
    if (!lines.isEmpty()) {
        l.add(QStringLiteral("title"), QRect(text.left(), y, text.width(), int(lines.size()) * lineHeight),
              lines.join(QLatin1Char('\n')));
        y += int(lines.size()) * lineHeight;
    }
    // The subtitle follows the lines actually used, so without a title it moves up to the top of
    // the text area.
    if (!card->subtitle.isEmpty())
        l.add(QStringLiteral("subtitle"), QRect(text.left(), y + 4, text.width(), kCoverCardSubtitleHeight),
              card->subtitle);
    return l;
}

void CoverCardDelegate::paintRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &,
                                 const RowLayout &layout) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(option.rect), kRadius, kRadius);
    painter->fillPath(card, ThemeManager::currentCardColor());

    const QRect cover = layout.rect(QStringLiteral("cover"));
    const QString address = layout.text(QStringLiteral("cover"));
    // The error region is tested first, since a failed cover still has a non-empty address.
    if (layout.contains(QStringLiteral("cover.error"))) {
        QFont small;
        small.setPixelSize(12);
        picture_error_view::paint(painter, cover, layout.text(QStringLiteral("cover.error")), small);
    } else if (!address.isEmpty()) {
        // The ratio comes from the device being painted on, which need not match the one read at
        // construction.
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const QImage drawn = m_drawn->drawn(address, m_covers->picture(address), cover.size(), dpr, kRadius);
        if (!drawn.isNull())
            painter->drawImage(cover.topLeft(), drawn);
    }
    const QColor text = ThemeManager::currentTextColor();
    if (layout.contains(QStringLiteral("title"))) {
        painter->setFont(titleFont());
        painter->setPen(text);
        // No word wrap is requested: the line breaks are already in the text, and wrapping again
        // could exceed the measured height.
        painter->drawText(layout.rect(QStringLiteral("title")), Qt::AlignLeft | Qt::AlignTop,
                          layout.text(QStringLiteral("title")));
    }
    if (layout.contains(QStringLiteral("subtitle"))) {
        QFont small;
        small.setPixelSize(12);
        painter->setFont(small);
        painter->setPen(QColor(0x99, 0x99, 0x99));
        const QRect box = layout.rect(QStringLiteral("subtitle"));
        painter->drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(small).elidedText(layout.text(QStringLiteral("subtitle")),
                                                         Qt::ElideRight, box.width()));
    }
    painter->restore();
}
