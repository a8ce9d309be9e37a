/*
 * Measures, lays out and paints one post card of a grid: cover, optional badges, title, author and
 * like count. rowHeight gives the height for a column width; layoutRow places each part under a
 * region name with its text; paintRow reads those names back and draws them. The heights in
 * cellHeight and the steps in layoutRow must add up to the same card, so both go through
 * coverHeight and titleHeight. The two variants differ in the title's style, the review pill and
 * the length of the name. Cover and avatar caches emit picturesChanged when a picture has loaded.
 */
#include "app/dynamics/widgets/post_cell_delegate.h"

#include "app/dynamics/widgets/like_button_painter.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>
#include <climits>

#include "app/components/list/laid_labels.h"
#include "app/dynamics/entity/img_size.h"
#include "app/dynamics/entity/post_cell.h"
#include "app/dynamics/grid/post_grid_model.h"
#include "app/dynamics/widgets/markup_text_layout.h"
#include "app/dynamics/widgets/picture_error_view.h"
#include "app/theme/theme_manager.h"
#include "app/utils/oss_image_util.h"
#include "app/utils/utils.h"
#include "app/views/contact/widget/drawn_pictures.h"
#include "app/views/contact/widget/row_avatar_cache.h"
#include "l10n/s.h"

namespace {

constexpr int kPlayIcon = 12;
constexpr int kPillHeight = 20;
constexpr int kPillPadding = 8;
constexpr int kCardBottomPadding = 6;
constexpr int kTitleGap = 6;
// The budget of the wrapped-title cache, counted in characters; titleLines charges each entry by
// the length of its key.
constexpr int kTitleCharsKept = 1024 * 1024;

QFont pixelFont(int appSize, int weight = QFont::Normal)
{
    QFont font;
    // QFont rejects a pixel size of 0 or less, so small sizes stop at 1.
    font.setPixelSize(std::max(1, qRound(SpecialTextLayout::pixelSizeOf(appSize))));
    font.setWeight(QFont::Weight(weight));
    return font;
}

QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(float(alpha));
    return colour;
}

// The ratio of a post's "size", none when it does not hold two positive sides.
std::optional<double> heightOverWidth(const PostCell &cell)
{
    if (!cell.record.size)
        return std::nullopt;
    const std::optional<Json> json = json_util::parse(*cell.record.size);
    if (!json)
        return std::nullopt;
    const std::optional<ImgSize> size = ImgSize::fromJson(*json);
    // Zero or negative sides are refused here, which keeps the division below valid. A width of
    // 400 and a height of 300 give 0.75.
    if (!size || !size->width || !size->height || *size->width <= 0 || *size->height <= 0)
        return std::nullopt;
    return double(*size->height) / double(*size->width);
}

// The one line the itemView variant shows: the title, else the content, up to its first line break.
QString itemViewText(const PostCell &cell)
{
    // "a\nb" shows "a". A text that begins with a line break yields an empty line, and titleHeight
    // then leaves the title out.
    const QString text = cell.title.isEmpty() ? cell.record.content.value_or(QString()) : cell.title;
    const qsizetype end = text.indexOf(QLatin1Char('\n'));
    return end < 0 ? text : text.left(end);
}

SpecialTextStyle itemViewStyle()
{
    return SpecialTextStyle{withAlpha(ThemeManager::currentTextColor(), 0.87), 16};
}

} // namespace

PostCellDelegate::PostCellDelegate(Variant variant, QObject *parent)
    : RowDelegate(parent), m_variant(variant), m_avatars(new RowAvatarCache(44, this)),
      m_drawnCovers(std::make_unique<DrawnPictures>(48 * 400 * 500)), m_titleLines(kTitleCharsKept),
      m_labels(std::make_unique<LaidLabels>())
{
    // Also creates the cover cache, which layoutRow and drawnCover use without testing for null.
    setCoverDecodeWidth(400);
    connect(m_avatars, &RowAvatarCache::loaded, this, &PostCellDelegate::picturesChanged);
}

// Defined here, where DrawnPictures and LaidLabels are complete types, as their unique_ptr members
// need for deletion.
PostCellDelegate::~PostCellDelegate() = default;

void PostCellDelegate::setCoverDecodeWidth(int pixels)
{
    pixels = std::max(1, pixels);
    // An unchanged width keeps the loaded covers. The test of m_covers lets the first call through
    // even when the width already matches.
    if (pixels == m_coverDecodeWidth && m_covers)
        return;
    m_coverDecodeWidth = pixels;
    // Deleting the old cache also drops its connection to picturesChanged; the new one is
    // connected below.
    delete m_covers;
    m_covers = new RowAvatarCache(QSize(pixels, 0), this);
    // These were drawn from pictures decoded at the old width, so they go together with that
    // cache.
    m_drawnCovers->clear();
    connect(m_covers, &RowAvatarCache::loaded, this, &PostCellDelegate::picturesChanged);
}

int PostCellDelegate::coverHeight(const PostCell &cell, int columnWidth)
{
    const std::optional<double> ratio = heightOverWidth(cell);
    if (!ratio)
        return kCoverMaxHeight;
    // A ratio of 1.5 in a column 180 wide gives 270 before the cap. Posts without a usable size
    // take the full maximum height.
    return std::min(kCoverMaxHeight, int(std::lround(columnWidth * *ratio)));
}

QFont PostCellDelegate::titleFont() const
{
    QFont font = pixelFont(14, QFont::Medium);
    // The spacing widens the text, so wrapping, eliding and painting must all use this same font.
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    return font;
}

QStringList PostCellDelegate::titleLines(const QString &title, int width) const
{
    QStringList lines;
    if (title.isEmpty() || width <= 0)
        return lines;
    // The width is part of the key, since a title wraps differently in another column width:
    // "156:Hello" and "180:Hello" are separate entries.
    const QString key = QString::number(width) + QLatin1Char(':') + title;
    if (const QStringList *known = m_titleLines.object(key))
        return *known;
    const QFont font = titleFont();
    QTextLayout layout(title, font);
    layout.beginLayout();
    int secondStart = -1;
    // Two lines are laid out at most. The first keeps its wrapped text; of the second just the
    // start is needed, because the rest of the title is elided from there.
    for (int n = 0; n < 2; ++n) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (n == 0)
            lines << title.mid(line.textStart(), line.textLength());
        else
            secondStart = line.textStart();
    }
    layout.endLayout();
    if (secondStart >= 0) {
        // The second line takes the rest of the title, elided when it does not fit.
        const QString rest = title.mid(secondStart);
        lines << QFontMetrics(font).elidedText(rest, Qt::ElideRight, width);
    }
    for (QString &line : lines) {
        // The lines are later joined with a line break and split again in paintRow, where a break
        // left at a line's end would add an empty line.
        while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QChar::LineSeparator))
            line.chop(1);
    }
    // The cache takes ownership of the copy and may drop it at once if it exceeds the budget, so
    // the local list is what gets returned.
    m_titleLines.insert(key, new QStringList(lines), int(key.size()) + 32);
    return lines;
}

QImage PostCellDelegate::drawnCover(const QString &url, const QSize &box, qreal dpr) const
{
    // The null image makes paintRow draw the empty box.
    if (url.isEmpty() || box.isEmpty())
        return {};
    return m_drawnCovers->drawn(url, m_covers->picture(url), box, dpr, kRadius);
}

int PostCellDelegate::titleHeight(const PostCell &cell, int width) const
{
    if (m_variant == Variant::dynamicsItem) {
        // Zero, one or two lines; the line spacing is the same step that paintRow uses between
        // them.
        const int lines = int(titleLines(cell.title, width).size());
        return lines * QFontMetrics(titleFont()).lineSpacing();
    }
    if (itemViewText(cell).isEmpty())
        return 0;
    return QFontMetrics(pixelFont(16)).lineSpacing();
}

int PostCellDelegate::cellHeight(const PostCell &cell, int columnWidth) const
{
    const int title = titleHeight(cell, columnWidth - 2 * kPadding);
    // The gap counts only together with a title: one 40 high adds 46, a missing one adds nothing.
    // layoutRow advances by the same amounts.
    return coverHeight(cell, columnWidth) + kPadding + (title > 0 ? title + kTitleGap : 0) +
           kAuthorRowHeight + kCardBottomPadding;
}

PostCellDelegate::Opens PostCellDelegate::opens(const PostCell &cell, Variant variant)
{
    // Type 1 opens the note page, except in the itemView variant, where a post without a title
    // opens the circle page. Type 2 opens the video feed, and other types open nothing.
    if (cell.type == 1) {
        if (variant == Variant::itemView && cell.title.isEmpty())
            return Opens::circleDetails;
        return Opens::noteDetails;
    }
    if (cell.type == 2)
        return Opens::videoFeed;
    return Opens::nothing;
}

std::optional<QString> PostCellDelegate::reviewText(const PostCell &cell)
{
    const std::optional<std::int64_t> status = cell.record.auditStatus;
    // An unset status equals none of these numbers, so it falls through to the last return. That
    // empty text still differs from nullopt: layoutRow adds a pill for it, 16 wide from the
    // padding alone.
    if (status == 1)
        return std::nullopt;
    if (status == 0 || status == 3)
        return S::current()->dynamics_reviewer_tip_1();
    if (status == 2)
        return S::current()->dynamics_reviewer_tip_2();
    return QString();
}

QString PostCellDelegate::shownName(const PostCell &cell) const
{
    return Utils::truncateText(cell.userNickName, m_variant == Variant::dynamicsItem ? 8 : 7);
}

int PostCellDelegate::rowHeight(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const PostCell *cell = PostGridModel::recordAt(index);
    // The height depends on the width in the option, so it has to be the column's width.
    return cell ? cellHeight(*cell, option.rect.width()) : defaultRowHeight;
}

RowLayout PostCellDelegate::layoutRow(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    RowLayout l;
    const PostCell *cell = PostGridModel::recordAt(index);
    if (!cell)
        return l;
    const QRect r = option.rect;
    // The converted address is stored as the cover's text, so paintRow looks the picture up under
    // the same string that is tested for failure here.
    const QString coverUrl = OssImageUtil::convertUrl(cell->cover);
    const QRect cover(r.left(), r.top(), r.width(), coverHeight(*cell, r.width()));
    l.add(QStringLiteral("cover"), cover, coverUrl);
    if (!coverUrl.isEmpty() && m_covers->failed(coverUrl)) {
        const QString text = S::current()->dynamics_image_load_fail();
        l.add(QStringLiteral("cover.error"), cover, text);
    }
    // Every type other than 1 gets the badge, not just type 2.
    if (cell->type != 1) {
        // QRect::right() is the last pixel inside, hence the + 1: a cover from 0 to 179 with an
        // inset of 8 and a badge of 20 puts the badge at 152 to 171, with 8 pixels left over.
        l.add(QStringLiteral("play"), QRect(cover.right() - kBadgeInset - kPlayBadge + 1,
                                            cover.top() + kBadgeInset, kPlayBadge, kPlayBadge));
    }
    if (m_variant == Variant::itemView) {
        if (const std::optional<QString> review = reviewText(*cell)) {
            QFont font = pixelFont(10);
            const int width = QFontMetrics(font).horizontalAdvance(*review) + 2 * kPillPadding;
            l.add(QStringLiteral("review"),
                  QRect(cover.right() - kBadgeInset - width + 1,
                        cover.bottom() - kBadgeInset - kPillHeight + 1, width, kPillHeight),
                  *review);
        }
    }

    const int innerLeft = r.left() + kPadding;
    const int innerWidth = r.width() - 2 * kPadding;
    int y = cover.bottom() + 1 + kPadding;
    // The same inner width as in cellHeight; another one could wrap the title into a different
    // number of lines than the card has room for.
    const int title = titleHeight(*cell, innerWidth);
    if (title > 0) {
        QString shown;
        if (m_variant == Variant::dynamicsItem) {
            shown = titleLines(cell->title, innerWidth).join(QLatin1Char('\n'));
        } else {
            shown = SpecialTextLayout::of(itemViewText(*cell), itemViewStyle(), innerWidth, QFont(), 1)
                        .shownText();
        }
        l.add(QStringLiteral("title"), QRect(innerLeft, y, innerWidth, title), shown);
        y += title + kTitleGap;
    }

    const int side = avatarSide();
    const int rowMid = y + kAuthorRowHeight / 2;
    const QRect avatar(innerLeft, rowMid - side / 2, side, side);
    l.add(QStringLiteral("avatar"), avatar, cell->userId);

    // The heart and its count sit at the right; the tap target is at least kLikeBoxSize square.
    const int heartSide = likeTextSize();
    const QFont countFont = pixelFont(likeTextSize());
    // A total of zero shows no number, and the heart moves to the right edge.
    const QString count = cell->likeTotal != 0 ? QString::number(cell->likeTotal) : QString();
    const int countWidth = count.isEmpty() ? 0 : QFontMetrics(countFont).horizontalAdvance(count) + 4;
    const int likeRight = r.left() + r.width() - kPadding;
    const QRect countRect(likeRight - countWidth, y, countWidth, kAuthorRowHeight);
    // Worked from the right: with the edge at 172, a number 16 wide takes 20 with its margin and
    // starts at 152, so a heart of 14 starts at 136.
    const QRect heart(countRect.left() - heartSide - (countWidth > 0 ? 2 : 0), rowMid - heartSide / 2,
                      heartSide, heartSide);
    // In that example the target is 40 wide, from 4 pixels left of the heart to the right edge,
    // unless kLikeBoxSize is larger.
    const int likeWidth = std::max(kLikeBoxSize, likeRight - heart.left() + 4);
    const QRect likeBox(likeRight - likeWidth, y, likeWidth, kAuthorRowHeight);

    const int nameLeft = avatar.right() + 1 + kNameGap;
    // The name gets what is left between avatar and like target; in a very narrow column that is
    // 0, not a negative width.
    l.add(QStringLiteral("name"),
          QRect(nameLeft, y, std::max(0, likeBox.left() - nameLeft), kAuthorRowHeight), shownName(*cell));
    l.add(QStringLiteral("heart"), heart, cell->isLike ? QStringLiteral("liked") : QStringLiteral("unliked"));
    if (!count.isEmpty())
        l.add(QStringLiteral("count"), countRect, count);
    l.add(QStringLiteral("like"), likeBox);
    return l;
}

void PostCellDelegate::paintRow(QPainter *painter, const QStyleOptionViewItem &option,
                                const QModelIndex &index, const RowLayout &layout) const
{
    const PostCell *cell = PostGridModel::recordAt(index);
    if (!cell)
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    const QColor text = ThemeManager::currentTextColor();
    QPainterPath card;
    card.addRoundedRect(QRectF(option.rect), kRadius, kRadius);
    painter->fillPath(card, ThemeManager::currentCardColor());

    // Cover: cropped to fill, corners rounded; the empty box while it loads.
    const QRect cover = layout.rect(QStringLiteral("cover"));
    const QString coverUrl = layout.text(QStringLiteral("cover"));
    // The ratio is taken from the device painted on, so the cover is drawn at that screen's own
    // pixels.
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QImage drawn = drawnCover(coverUrl, cover.size(), dpr);
    if (drawn.isNull()) {
        QPainterPath empty;
        empty.addRoundedRect(QRectF(cover), kRadius, kRadius);
        painter->fillPath(empty, withAlpha(text, 0.06));
    } else {
        // Drawn at the device's pixels already: a plain blend, which smooth transforms would send through
        // the painter's worker threads (a scroll step then waits for them on a busy machine).
        painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter->drawImage(cover.topLeft(), drawn);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
    }
    // Painted after the cover, as a failed picture leaves the empty box beneath it.
    if (layout.contains(QStringLiteral("cover.error")))
        picture_error_view::paint(painter, cover, layout.text(QStringLiteral("cover.error")), pixelFont(12));
    if (layout.contains(QStringLiteral("play"))) {
        const QRectF badge = layout.rect(QStringLiteral("play"));
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(0, 0, 0, qRound(255 * 0.3)));
        painter->drawEllipse(badge);
        const QPointF c = badge.center();
        const qreal half = kPlayIcon / 2.0;
        QPainterPath triangle;
        // Reaches 3.6 left and 6 right of the centre. This puts its centre of mass within half a
        // pixel of the badge's centre, so it looks centred.
        triangle.moveTo(c.x() - half * 0.6, c.y() - half);
        triangle.lineTo(c.x() + half, c.y());
        triangle.lineTo(c.x() - half * 0.6, c.y() + half);
        triangle.closeSubpath();
        painter->fillPath(triangle, Qt::white);
    }
    if (layout.contains(QStringLiteral("review"))) {
        const QRectF pill = layout.rect(QStringLiteral("review"));
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(0, 0, 0, qRound(255 * 0.3)));
        // Half the height of 20 gives 10, which rounds the ends fully.
        const qreal radius = std::min<qreal>(20, pill.height() / 2);
        painter->drawRoundedRect(pill, radius, radius);
        painter->setPen(Qt::white);
        painter->setFont(pixelFont(10));
        painter->drawText(pill, Qt::AlignCenter, layout.text(QStringLiteral("review")));
    }

    if (layout.contains(QStringLiteral("title"))) {
        const QRect title = layout.rect(QStringLiteral("title"));
        if (m_variant == Variant::dynamicsItem) {
            const QFont font = titleFont();
            const int lineHeight = QFontMetrics(font).lineSpacing();
            // Undoes the join made in layoutRow; each line is drawn in a strip one line spacing
            // high.
            const QStringList lines = layout.text(QStringLiteral("title")).split(QLatin1Char('\n'));
            for (int i = 0; i < lines.size(); ++i)
                m_labels->draw(painter,
                               QRect(title.left(), title.top() + i * lineHeight, title.width(), lineHeight),
                               lines[i], font, text, Qt::AlignLeft | Qt::AlignVCenter, false);
        } else {
            // The arguments match those in layoutRow, so the line drawn is the one stored as the
            // title's text.
            SpecialTextLayout::of(itemViewText(*cell), itemViewStyle(), title.width(), QFont(), 1)
                .draw(painter, title.topLeft());
        }
    }

    m_avatars->paintUser(*painter, layout.rect(QStringLiteral("avatar")), cell->userId);
    m_labels->draw(painter, layout.rect(QStringLiteral("name")), layout.text(QStringLiteral("name")),
                   pixelFont(10), text, Qt::AlignLeft | Qt::AlignVCenter, false);

    // No value means that this post's like is not being animated, and heart and count are drawn at
    // rest.
    const std::optional<double> progress = m_likeProgress ? m_likeProgress(cell->id) : std::nullopt;
    QRectF heart = layout.rect(QStringLiteral("heart"));
    if (progress) {
        // A beat: the heart swells and settles over the animation.
        const qreal scale = 1.0 + 0.3 * std::sin(M_PI * std::clamp(*progress, 0.0, 1.0));
        // The centre is kept from before the resize, because setSize grows the rectangle from its
        // top left corner. Halfway through the animation the scale peaks at 1.3.
        const QPointF c = heart.center();
        heart.setSize(heart.size() * scale);
        heart.moveCenter(c);
    }
    const QPainterPath heartShape = LikeButtonPainter::heartPath(heart);
    if (cell->isLike) {
        painter->fillPath(heartShape, QColor::fromRgba(kLikedRgba));
    } else {
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(text, 1.4));
        painter->drawPath(heartShape);
    }
    if (layout.contains(QStringLiteral("count"))) {
        QRectF count = layout.rect(QStringLiteral("count"));
        qreal opacity = 1.0;
        if (progress) {
            // The new total rises into place in the first half of the animation.
            const double p = std::clamp(*progress * 2.0, 0.0, 1.0);
            // At a progress of 0.25 the number is half opaque and a sixth of its height too low;
            // from 0.5 on it stands in place.
            count.translate(0, (1.0 - p) * count.height() / 3);
            opacity = p;
        }
        // Saved and restored so that the opacity does not carry over to what is painted next.
        painter->save();
        painter->setOpacity(opacity);
        painter->setPen(text);
        painter->setFont(pixelFont(likeTextSize()));
        painter->drawText(count, Qt::AlignCenter, layout.text(QStringLiteral("count")));
        painter->restore();
    }
}
