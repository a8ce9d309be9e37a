/*
 * Lays out and paints the rows of like, comment and mention notices. layoutRow turns a record into
 * named regions from the top down, rowHeight takes the lowest of them, and paintRow draws the
 * regions it is handed, so size and picture agree. Laid-out texts and line counts are kept in
 * mutable caches, because sizing and painting ask for the same ones again. Avatars and covers come
 * from two picture caches whose arrivals are passed on as one signal. Opened texts are remembered
 * by row number until the model resets.
 */
#include "app/dynamics/widgets/interactive_message_delegate.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "app/dynamics/entity/my_comment_entity.h"
#include "app/dynamics/utils/comment_util.h"
#include "app/dynamics/utils/date_show_util.h"
#include "app/dynamics/vm/interactive_message_vm.h"
#include "app/dynamics/widgets/expandable_more_text_field.h"
#include "app/dynamics/widgets/like_button_painter.h"
#include "app/dynamics/widgets/markup_text_layout.h"
#include "app/dynamics/widgets/markup_text_view.h"
#include "app/theme/theme_manager.h"
#include "app/utils/image_cdn_url.h"
#include "app/utils/oss_image_util.h"
#include "app/views/contact/widget/row_avatar_cache.h"
#include "l10n/s.h"

namespace {

// Fixed heights and paddings in pixels: layoutRow stacks the parts from kTop down, and rowHeight
// adds kBottom under the lowest one.
constexpr int kTop = 12;
constexpr int kBottom = 12;
constexpr int kNoticeNameHeight = 20;
constexpr int kLineHeight = 20;
constexpr int kNoticeMoreHeight = 20;
constexpr int kTimeHeight = 16;
constexpr int kQuotePadding = 8;
constexpr int kLikeIcon = 16;
// Avatars and covers arrive decoded this large: twice their box for sharp edges.
constexpr int kNoticeAvatarDecode = 80;
constexpr int kCoverDecode = 120;

// The size goes through SpecialTextLayout's own conversion and is cut to a whole number, since
// setPixelSize takes an int. The family and other traits stay those of the base font.
QFont noticeFont(const QFont &base, int size, bool bold = false)
{
    QFont f = base;
    f.setPixelSize(int(SpecialTextLayout::pixelSizeOf(size)));
    f.setBold(bold);
    return f;
}

// Null when the index has no record; layoutRow and paintRow both return early on that.
const MyCommentEntity *messageAt(const QModelIndex &index)
{
    return InteractiveMessageListModel::recordAt(index);
}

// The cover's address as rows load it: the display URL on the image CDN.
QString coverUrlOf(const MyCommentEntity &m)
{
    // layoutRow asks the cover cache about a failure and paintRow asks it for the picture by this
    // string, so both must build it here.
    const QString url = InteractiveMessageDelegate::firstValidImageUrl(m.postImage.value_or(QString()));
    return url.isEmpty() ? QString() : ImageCdnUrl::resolve(url);
}

// The picture scaled to cover `box` and cut to it at its centre.
void drawCropped(QPainter &painter, const QRect &box, const QImage &image)
{
    // The scaled picture fills the box on both sides and overflows on one: 200x100 in a 60x60 box
    // becomes 120x60, and centring leaves 30 px on the left and right for the clip to cut.
    const QSize scaled = image.size().scaled(box.size(), Qt::KeepAspectRatioByExpanding);
    QRect target(QPoint(0, 0), scaled);
    target.moveCenter(box.center());
    painter.save();
    // Intersecting keeps the rounded clip that paintRow has already set; replacing it would bring
    // back square corners.
    painter.setClipRect(box, Qt::IntersectClip);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
    painter.restore();
}

// A sheet of paper with lines: the cover of a post whose picture did not come.
void paintArticleIcon(QPainter &painter, const QRect &box, const QColor &color)
{
    QRect sheet(0, 0, 20, 24);
    sheet.moveCenter(box.center());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 1.6));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(sheet).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    for (int i = 0; i < 3; ++i) {
        const int y = sheet.top() + 7 + i * 5;
        // The last of the three lines stops 4 px earlier, like the end of a paragraph.
        painter.drawLine(sheet.left() + 4, y, sheet.right() - (i == 2 ? 8 : 4), y);
    }
    painter.restore();
}

// A half-transparent black disc with a white triangle, sized from the box. In a 24 px box r is
// 5.28, so the triangle reaches about 3.7 px left of the centre and 5.28 px right of it, which
// makes up for its heavier left side.
void paintPlayMark(QPainter &painter, const QRect &box)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 0x80));
    painter.drawEllipse(box);
    const QPointF c = QRectF(box).center();
    const qreal r = box.width() * 0.22;
    QPainterPath triangle;
    triangle.moveTo(c.x() - r * 0.7, c.y() - r);
    triangle.lineTo(c.x() + r, c.y());
    triangle.lineTo(c.x() - r * 0.7, c.y() + r);
    triangle.closeSubpath();
    painter.setBrush(Qt::white);
    painter.drawPath(triangle);
    painter.restore();
}

// Counts as light while there is no ThemeManager.
bool noticeIsDark()
{
    const ThemeManager *theme = ThemeManager::instance();
    return theme && theme->isDark();
}

} // namespace

// The view model is kept as a plain pointer and not owned. It must not be null, as its model is
// connected here, and it has to outlive the delegate's use, since each layout asks it for the
// current type.
InteractiveMessageDelegate::InteractiveMessageDelegate(const InteractiveMessageVm *vm, QObject *parent)
    : RowDelegate(parent), m_vm(vm), m_avatars(new RowAvatarCache(kNoticeAvatarDecode, this)),
      m_covers(new RowAvatarCache(kCoverDecode, this))
{
    connect(m_avatars, &RowAvatarCache::loaded, this, &InteractiveMessageDelegate::imagesChanged);
    connect(m_covers, &RowAvatarCache::loaded, this, &InteractiveMessageDelegate::imagesChanged);
    // Opened texts belong to the rows of one list: a new list starts folded.
    connect(vm->model(), &QAbstractItemModel::modelReset, this, [this] { m_expanded.clear(); });
}

QString InteractiveMessageDelegate::firstValidImageUrl(const QString &urls)
{
    for (const QString &url : OssImageUtil::splitUrls(urls)) {
        // The list may lead with bare commas (",,https://..."), which the split keeps as a piece of its own.
        QString bare = url;
        bare.remove(QLatin1Char(','));
        // A piece of nothing but commas and blanks counts as empty, and the search goes on to the
        // next one.
        if (!bare.trimmed().isEmpty())
            return OssImageUtil::convertUrl(url.trimmed());
    }
    return {};
}

QString InteractiveMessageDelegate::firstNonEmptyText(const QStringList &values)
{
    for (const QString &value : values) {
        const QString trimmed = value.trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return {};
}

// Looks for the opening characters only and parses nothing, so a token that is never closed counts
// too, while a plain "@name" does not.
bool InteractiveMessageDelegate::hasUserMention(const QString &text)
{
    return text.contains(QStringLiteral("@{\"")) || text.contains(QStringLiteral("\u27EC{\"userId\""));
}

// Any likeType other than 1 gets the wording for a comment.
QString InteractiveMessageDelegate::likeText(const MyCommentEntity &message)
{
    return message.likeType == 1 ? S::current()->dynamics_interaction_hit()
                                 : S::current()->dynamics_interaction_comment_hit();
}

QString InteractiveMessageDelegate::contentText(const MyCommentEntity &message)
{
    // Only an empty comment gives way to the post's text. One made of blanks is kept as it is,
    // unlike in quoteText, where values are trimmed before the test.
    if (message.commentContent && !message.commentContent->isEmpty())
        return *message.commentContent;
    return message.postContentText();
}

QString InteractiveMessageDelegate::quoteText(const MyCommentEntity &message)
{
    // A missing title becomes an empty string and is skipped like a blank one. When both are blank
    // the result is empty, and layoutRow adds no "quoteText" region.
    return firstNonEmptyText({message.postTitle.value_or(QString()), message.postContentText()});
}

QString InteractiveMessageDelegate::timeText(const MyCommentEntity &message)
{
    // createTime is a JSON value that may hold another type, and get_ref throws on a mismatch, so
    // the type is tested first. A number or null ends as an empty text, and the row then has no
    // "time" region.
    const std::optional<QString> created = message.createTime.is_string()
                                               ? std::optional<QString>(QString::fromStdString(
                                                     message.createTime.get_ref<const std::string &>()))
                                               : std::nullopt;
    const std::optional<qint64> moment = comment_util::dateStringToTimestamp(created);
    return moment ? DateShowUtil::showDateWithTime(*moment) : QString();
}

void InteractiveMessageDelegate::toggleExpanded(int row)
{
    // remove() returns false when the row was not in the set, which is the case where it has to be
    // opened. No signal is sent from here although the row's height changes, so the caller has to
    // make the view lay its rows out again.
    if (!m_expanded.remove(row))
        m_expanded.insert(row);
}

bool InteractiveMessageDelegate::likesTab() const
{
    return m_vm->type() == InteractiveMessageVm::likes;
}

SpecialTextLayout InteractiveMessageDelegate::cachedLayout(const QString &text, int width, int maxLines,
                                                           int size, const QColor &color) const
{
    // Enough for a few screens of rows; beyond it the cache starts again rather than growing with the list.
    constexpr int kKept = 256;
    // The colour is part of the key, so a theme change gets new layouts instead of old ones in the
    // wrong colour. The text comes last, so a "|" inside it cannot make two keys alike, and it is
    // added after the arg() calls so that a "%1" in it is not filled in.
    const QString key =
        QStringLiteral("%1|%2|%3|%4|").arg(width).arg(maxLines).arg(size).arg(color.rgba()) + text;
    if (const auto it = m_layouts.constFind(key); it != m_layouts.constEnd())
        return *it;
    if (m_layouts.size() >= kKept)
        m_layouts.clear();
    SpecialTextStyle style = SpecialTextView::defaultStyle();
    style.size = size;
    style.color = color;
    // Laid out with the default font rather than the row's, which is why the key holds no font. A
    // maxLines of 0 stands for no limit.
    const SpecialTextLayout laid = SpecialTextLayout::of(text, style, std::max(1, width), QFont(), maxLines);
    m_layouts.insert(key, laid);
    return laid;
}

// The number of lines the whole text needs at this width, before any folding; layoutRow compares
// it with kFoldedLines. Text and width are all that goes into the measure, so they are all that
// goes into the key.
int InteractiveMessageDelegate::foldMeasure(const QString &text, int width) const
{
    constexpr int kKept = 1024;
    const QString key = QString::number(width) + QLatin1Char('|') + text;
    if (const auto it = m_lineCounts.constFind(key); it != m_lineCounts.constEnd())
        return *it;
    if (m_lineCounts.size() >= kKept)
        m_lineCounts.clear();
    const int lines = ExpandableMoreTextField::measureLines(text, width);
    m_lineCounts.insert(key, lines);
    return lines;
}

SpecialTextLayout InteractiveMessageDelegate::contentLayout(const QString &text, int width,
                                                            int maxLines) const
{
    // In the dark theme the text takes the surface colour, in the light one it keeps the default
    // style's own.
    const QColor color = noticeIsDark() ? ThemeManager::currentOrFallbackTheme().onSurface
                                        : SpecialTextView::defaultStyle().color;
    return cachedLayout(text, width, maxLines, kContentSize, color);
}

SpecialTextLayout InteractiveMessageDelegate::quoteLayout(const QString &text, int width) const
{
    // No line limit: a quote is shown whole, and its box grows with it.
    return cachedLayout(text, width, 0, kQuoteSize,
                        noticeIsDark() ? QColor(0xBB, 0xBB, 0xBB) : QColor(0x66, 0x66, 0x66));
}

int InteractiveMessageDelegate::rowHeight(const QStyleOptionViewItem &given, const QModelIndex &index) const
{
    // The view asks for sizes without a rectangle: rows take its width.
    QStyleOptionViewItem option = given;
    // The viewport's width leaves out the scroll bar, so texts wrap here as they do when painted.
    // The height of 1 is a filler: layoutRow places regions by the top, left and width alone.
    if (const auto *view = qobject_cast<const QAbstractItemView *>(given.widget))
        option.rect = QRect(0, 0, view->viewport()->width(), 1);
    const RowLayout layout = layoutRow(option, index);
    int bottom = option.rect.top();
    // QRect::bottom() is the last pixel inside, hence the + 1. A like with a time and no quote
    // ends at 12 + 20 + 4 + 20 + 8 + 16 = 80, and its row is 92 high. A row without a record has
    // no regions and gets kBottom alone.
    for (const RowLayout::Region &r : layout.regions())
        bottom = std::max(bottom, r.rect.bottom() + 1);
    return std::max(1, bottom - option.rect.top() + kBottom);
}

// Works down the column beside the avatar, with y as the next free line: each part adds its region
// and moves y past itself, and a part the record lacks takes no room. The region names are what
// paintRow looks up, so a name changed here must change there too.
RowLayout InteractiveMessageDelegate::layoutRow(const QStyleOptionViewItem &option,
                                                const QModelIndex &index) const
{
    RowLayout l;
    const MyCommentEntity *m = messageAt(index);
    if (!m)
        return l;
    const QRect rect(option.rect.topLeft(), QSize(option.rect.width(), std::max(option.rect.height(), 1)));
    const int top = rect.top() + kTop;
    const QRect avatar(rect.left() + kSide, top, kAvatar, kAvatar);
    // In a row 360 wide that starts at 0 the avatar covers 15 to 54, the column starts at 65 and
    // is 279 wide.
    const int x = avatar.right() + 1 + kGap;
    const int width = std::max(1, rect.right() - kSide - x);
    l.add(QStringLiteral("avatar"), avatar);
    l.add(QStringLiteral("name"), QRect(x, top, width, kNoticeNameHeight),
          m->userNickName.value_or(QString()));
    int y = top + kNoticeNameHeight + 4;

    if (likesTab()) {
        l.add(QStringLiteral("like"), QRect(x, y, width, kLineHeight), likeText(*m));
        y += kLineHeight;
    } else {
        const QString text = contentText(*m);
        // Decided on the whole text, so an opened one still counts as folding and keeps its link
        // to close it. A row left in m_expanded whose text now fits, after the view got wider for
        // instance, is not open and has no link.
        const bool folds = foldMeasure(text, width) > kFoldedLines;
        const bool open = folds && m_expanded.contains(index.row());
        const SpecialTextLayout content = contentLayout(text, width, folds && !open ? kFoldedLines : 0);
        // At least one line high, so an empty text still keeps its place. Fractions are rounded
        // up, or the last line could lose its lower edge.
        const QRect contentRect(x, y, width, std::max(kLineHeight, int(std::ceil(content.size().height()))));
        l.add(QStringLiteral("content"), contentRect, content.shownText());
        // A token that wraps has a rectangle on each line; they are joined into one bounding
        // region. The rectangles are relative to the text, so they are moved to its corner and
        // rounded outwards. The number in the name is the span's index, which leads from a region
        // back to its span.
        for (const SpecialTextLayout::HitArea &hit : content.hitAreas()) {
            QRectF area;
            for (const QRectF &r : hit.rects)
                area = area.united(r);
            l.add(QStringLiteral("token:%1").arg(hit.span),
                  area.translated(contentRect.topLeft()).toAlignedRect(),
                  content.spans().at(hit.span).shownText);
        }
        y = contentRect.bottom() + 1;
        if (folds) {
            const QString link = open ? S::current()->dynamics_fold() : S::current()->circle_read_more();
            const QFontMetrics fm(noticeFont(QFont(), 14));
            // Only as wide as its words, so the empty space to their right is not part of the
            // link.
            l.add(QStringLiteral("more"), QRect(x, y + 2, fm.horizontalAdvance(link) + 4, kNoticeMoreHeight),
                  link);
            y += kNoticeMoreHeight + 2;
        }
    }

    const QString cover = coverUrlOf(*m);
    const QString quote = quoteText(*m);
    if (!cover.isEmpty() || !quote.isEmpty()) {
        // With a cover the text starts after the padding, the picture and a gap. For a column at
        // 65 that is 279 wide, this gives a start of 143 and a width of 193; without a cover it is
        // 73 and 263.
        const int textLeft = x + kQuotePadding + (cover.isEmpty() ? 0 : kCover + kGap);
        const int textWidth = std::max(1, x + width - kQuotePadding - textLeft);
        const SpecialTextLayout quoted = quoteLayout(quote, textWidth);
        // An empty quote counts as 0 high whatever its layout measures, so a cover alone sets the
        // height of the box.
        const int textHeight = quote.isEmpty() ? 0 : int(std::ceil(quoted.size().height()));
        // The taller of the two decides: a 36 px text beside the 60 px cover gives 60, and a box
        // of 76 with its padding.
        const int inner = std::max(cover.isEmpty() ? 0 : kCover, textHeight);
        const QRect box(x, y + 8, width, inner + 2 * kQuotePadding);
        l.add(QStringLiteral("quote"), box);
        if (!cover.isEmpty()) {
            const QRect coverRect(box.left() + kQuotePadding, box.top() + kQuotePadding, kCover, kCover);
            // A failure is written into the region's name, so paintRow learns it from the layout
            // without asking the cache again.
            l.add(m_covers->failed(cover) ? QStringLiteral("cover:placeholder") : QStringLiteral("cover"),
                  coverRect, cover);
            // The mark lies on the cover, so a video post without a picture address shows none.
            if (m->postType == QStringLiteral("2")) {
                QRect play(0, 0, 24, 24);
                play.moveCenter(coverRect.center());
                l.add(QStringLiteral("play"), play);
            }
        }
        if (!quote.isEmpty())
            l.add(QStringLiteral("quoteText"),
                  QRect(textLeft, box.top() + kQuotePadding, textWidth, std::max(1, textHeight)),
                  quoted.shownText());
        y = box.bottom() + 1;
    }

    const QString time = timeText(*m);
    if (!time.isEmpty())
        l.add(QStringLiteral("time"), QRect(x, y + 8, width, kTimeHeight), time);
    return l;
}

// Draws a layout that layoutRow made for the same row. The record is read again only for what the
// regions are not used for: the user's id, the texts to lay out and the cover's address.
void InteractiveMessageDelegate::paintRow(QPainter *painter, const QStyleOptionViewItem &option,
                                          const QModelIndex &index, const RowLayout &layout) const
{
    const MyCommentEntity *m = messageAt(index);
    if (!m)
        return;
    const AppTheme theme = ThemeManager::currentOrFallbackTheme();
    painter->save();
    painter->fillRect(option.rect, theme.card);
    painter->setPen(theme.divider);
    painter->drawLine(option.rect.left() + kSide, option.rect.bottom(), option.rect.right() - kSide,
                      option.rect.bottom());
    const QFont base = option.font;
    painter->setRenderHint(QPainter::Antialiasing);
    {
        const QRect box = layout.rect(QStringLiteral("avatar"));
        painter->save();
        QPainterPath round;
        round.addEllipse(QRectF(box));
        // The circle cuts the avatar inside whatever clip the view has set. The inner restore
        // lifts it again, or the name and all that follows would be cut by it as well.
        painter->setClipPath(round, Qt::IntersectClip);
        m_avatars->paintUser(*painter, box, m->userId.value_or(QString()).trimmed());
        painter->restore();
    }
    painter->setFont(noticeFont(base, 15, true));
    painter->setPen(theme.onSurface);
    const QRect name = layout.rect(QStringLiteral("name"));
    // The region holds the whole nickname; it is shortened to the width only while drawing.
    painter->drawText(
        name, Qt::AlignLeft | Qt::AlignVCenter,
        painter->fontMetrics().elidedText(layout.text(QStringLiteral("name")), Qt::ElideRight, name.width()));

    if (layout.contains(QStringLiteral("like"))) {
        const QRect line = layout.rect(QStringLiteral("like"));
        const QRect icon(line.left(), line.center().y() - kLikeIcon / 2, kLikeIcon, kLikeIcon);
        painter->setPen(Qt::NoPen);
        painter->setBrush(LikeButtonPainter::kLiked);
        painter->drawPath(LikeButtonPainter::heartPath(QRectF(icon)));
        painter->setFont(noticeFont(base, 14));
        painter->setPen(theme.onSurface);
        painter->drawText(line.adjusted(kLikeIcon + 6, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                          layout.text(QStringLiteral("like")));
    }
    if (layout.contains(QStringLiteral("content"))) {
        const QRect contentRect = layout.rect(QStringLiteral("content"));
        // The link's words tell which state the layout was made in: "read more" means cut to
        // kFoldedLines, any other text means whole. The two link texts must therefore differ in
        // each language, or an opened text would be drawn folded.
        const bool folded = layout.text(QStringLiteral("more")) == S::current()->circle_read_more();
        // Asked for with the region's width and the same line limit as in layoutRow, so the cache
        // can hand back the very layout that was measured.
        contentLayout(contentText(*m), contentRect.width(), folded ? kFoldedLines : 0)
            .draw(painter, contentRect.topLeft());
    }
    if (layout.contains(QStringLiteral("more"))) {
        painter->setFont(noticeFont(base, 14));
        painter->setPen(QColor(0x00, 0x63, 0xFF));
        painter->drawText(layout.rect(QStringLiteral("more")), Qt::AlignLeft | Qt::AlignVCenter,
                          layout.text(QStringLiteral("more")));
    }
    if (layout.contains(QStringLiteral("quote"))) {
        const QRect box = layout.rect(QStringLiteral("quote"));
        painter->setPen(Qt::NoPen);
        painter->setBrush(theme.scaffoldBackground);
        painter->drawRoundedRect(box, 6, 6);
        const bool placeholder = layout.contains(QStringLiteral("cover:placeholder"));
        if (placeholder || layout.contains(QStringLiteral("cover"))) {
            const QRect cover =
                layout.rect(placeholder ? QStringLiteral("cover:placeholder") : QStringLiteral("cover"));
            // A cover known to have failed is not asked for again.
            const QImage image = placeholder ? QImage() : m_covers->picture(coverUrlOf(*m));
            painter->save();
            QPainterPath rounded;
            rounded.addRoundedRect(QRectF(cover), 4, 4);
            painter->setClipPath(rounded, Qt::IntersectClip);
            // Three cases: a picture that is there is drawn, one still on its way leaves a plain
            // tile, and a failed one gets the tile with the sheet icon. imagesChanged brings the
            // repaint once a picture arrives.
            if (!image.isNull()) {
                drawCropped(*painter, cover, image);
            } else {
                painter->fillRect(cover,
                                  noticeIsDark() ? QColor(0x3A, 0x3A, 0x3A) : QColor(0xE6, 0xE6, 0xE6));
                if (placeholder)
                    paintArticleIcon(*painter, cover, kGrey);
            }
            painter->restore();
            // Drawn after the cover, so it lies on top of the picture or the tile, and after the
            // restore, so the rounded clip no longer applies.
            if (layout.contains(QStringLiteral("play")))
                paintPlayMark(*painter, layout.rect(QStringLiteral("play")));
        }
        if (layout.contains(QStringLiteral("quoteText"))) {
            const QRect text = layout.rect(QStringLiteral("quoteText"));
            // The region's width is the one the quote was measured at; another width would wrap
            // the text differently and could run out of the box.
            quoteLayout(quoteText(*m), text.width()).draw(painter, text.topLeft());
        }
    }
    if (layout.contains(QStringLiteral("time"))) {
        painter->setFont(noticeFont(base, 12));
        painter->setPen(kGrey);
        painter->drawText(layout.rect(QStringLiteral("time")), Qt::AlignLeft | Qt::AlignVCenter,
                          layout.text(QStringLiteral("time")));
    }
    painter->restore();
}
