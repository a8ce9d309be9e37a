/*
 * Lays out and paints one post card in three variants. layoutPost() turns a post and a rectangle
 * into named regions, paintPost() walks those regions to draw them, and taps are reported by the
 * same names, so a renamed region must change in all three places. Row heights come from the same
 * layout code, which keeps measuring and drawing in step. Laid-out texts, fold decisions, label
 * widths and pictures are cached in members that the const methods fill, and a picture that
 * arrives later is announced through picturesChanged.
 */
#include "app/views/uzone/widget/circle_post_delegate.h"

#include <QAbstractItemView>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "app/components/cached_network_image.h"
#include "app/components/default_avatar.h"
#include "app/components/list/laid_labels.h"
#include "app/components/video_view.h"
#include "app/components/vip_badge.h"
#include "app/dynamics/entity/dynamics_detail_entity.h"
#include "app/dynamics/widgets/expandable_more_text_field.h"
#include "app/dynamics/widgets/like_button_painter.h"
#include "app/dynamics/widgets/markup_text_layout.h"
#include "app/styles/f_style.h"
#include "app/theme/theme_manager.h"
#include "app/utils/image_cdn_url.h"
#include "app/utils/oss_image_util.h"
#include "app/views/contact/widget/drawn_pictures.h"
#include "app/views/contact/widget/row_avatar_cache.h"
#include "app/views/uzone/utils/time_format_utils.h"
#include "app/views/uzone/widget/circle_image_item.h"
#include "app/views/uzone/widget/circle_post_model.h"
#include "l10n/s.h"

namespace {

// Apart from the glyph code, these are logical pixels. The device pixel ratio enters only where
// pictures are decoded or drawn.
constexpr int kNameHeight = 22;
constexpr int kGap = 8;
constexpr int kMoreWidth = 28;
constexpr int kLinkHeight = 22;
constexpr int kBarHeight = 24;
constexpr int kChipHeight = 24;
constexpr int kLabelHeight = 16;
constexpr int kBadgeWidth = 35;
constexpr int kMoreGlyph = 0xE653;

// Sizes go through the same conversion as the markup text, then are rounded because QFont takes
// whole pixels. Widths measured with one of these fonts hold only if the label is drawn with the
// same size and weight.
QFont pixelFont(int size, int weight = QFont::Normal)
{
    QFont font;
    font.setPixelSize(int(std::lround(SpecialTextLayout::pixelSizeOf(size))));
    font.setWeight(QFont::Weight(weight));
    return font;
}

QString textOf(const std::optional<QString> &value)
{
    return value.value_or(QString());
}

QString totalText(std::int64_t total)
{
    return QString::number(total);
}

QColor textColor()
{
    return ThemeManager::currentTextColor();
}

// A speech bubble, the comment mark.
QPainterPath bubblePath(const QRectF &box)
{
    QPainterPath path;
    // The body takes the upper 78 percent and the tail the rest: a box 14 high gives a body of
    // 10.92 and leaves 3.08 below it.
    const QRectF body = box.adjusted(0, 0, 0, -box.height() * 0.22);
    path.addRoundedRect(body, body.height() * 0.3, body.height() * 0.3);
    // The tail starts one pixel inside the body. The overlap lets united() merge both into a
    // single outline, with no line across the joint when the path is stroked.
    QPainterPath tail;
    tail.moveTo(body.left() + body.width() * 0.25, body.bottom() - 1);
    tail.lineTo(body.left() + body.width() * 0.22, box.bottom());
    tail.lineTo(body.left() + body.width() * 0.5, body.bottom() - 1);
    return path.united(tail);
}

// An arrow leaving a tray, the share mark.
void paintShareMark(QPainter &p, const QRectF &box, const QColor &color)
{
    QPen pen(color, 1.5);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const qreal cx = box.center().x();
    p.drawLine(QPointF(cx, box.top() + 1), QPointF(cx, box.center().y() + 2));
    p.drawPolyline(QPolygonF(
        {QPointF(cx - 4, box.top() + 5), QPointF(cx, box.top() + 1), QPointF(cx + 4, box.top() + 5)}));
    p.drawPolyline(
        QPolygonF({QPointF(box.left() + 2, box.center().y()), QPointF(box.left() + 2, box.bottom() - 1),
                   QPointF(box.right() - 2, box.bottom() - 1), QPointF(box.right() - 2, box.center().y())}));
}

void paintPlay(QPainter &p, const QRect &box)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 110));
    p.drawEllipse(box);
    // The left inset is larger than the right one because a triangle's weight lies towards its
    // flat side. In a box of 100 the triangle spans 36 to 72, which puts its centroid at 48; equal
    // insets of 32 would put it at 44 and look shifted to the left.
    const QRectF inner = QRectF(box).adjusted(box.width() * 0.36, box.height() * 0.28, -box.width() * 0.28,
                                              -box.height() * 0.28);
    p.setBrush(Qt::white);
    p.drawPolygon(
        QPolygonF({inner.topLeft(), QPointF(inner.right(), inner.center().y()), inner.bottomLeft()}));
}

} // namespace

CirclePostDelegate::CirclePostDelegate(Variant variant, QObject *parent)
    : RowDelegate(parent), m_variant(variant), m_texts(2000),
      m_drawn(std::make_unique<DrawnPictures>(16 * 1024 * 1024)), m_labels(std::make_unique<LaidLabels>())
{
    m_moreMark = FStyle::iconfontPixmap(kMoreGlyph, 20, kGrey);
    // Read once, at construction. For the application this is the highest ratio among the screens,
    // so pictures are decoded finely enough for the sharpest one; without an application object it
    // falls back to 1.
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    m_avatars = new RowAvatarCache(int(std::ceil(kAvatar * dpr)), this);
    // Tiles and covers are decoded at the width they are drawn at, in device pixels.
    m_pictures = new RowAvatarCache(QSize(int(std::floor(kVideoWidth * dpr)), 0), this);
    // Both caches feed one signal, so whoever shows the cards needs a single connection to repaint
    // when an avatar or a picture arrives.
    connect(m_avatars, &RowAvatarCache::loaded, this, &CirclePostDelegate::picturesChanged);
    connect(m_pictures, &RowAvatarCache::loaded, this, &CirclePostDelegate::picturesChanged);
}

// Defined where DrawnPictures and LaidLabels are complete types, which their unique_ptr members
// need in order to delete them.
CirclePostDelegate::~CirclePostDelegate() = default;

// Built anew on each call from the current theme, so a theme change takes effect at the next
// layout. textLayout() puts the colour in its cache key for that reason.
SpecialTextStyle CirclePostDelegate::textStyle()
{
    SpecialTextStyle style;
    style.color = ThemeManager::currentTextColor();
    style.color.setAlphaF(0.87f);
    style.size = 15;
    return style;
}

bool CirclePostDelegate::isPinned(const DynamicsDetailEntity &post)
{
    // A missing value counts as 0, and only exactly 1 pins a post.
    return post.isTop.value_or(0) == 1;
}

// A plain, case-sensitive test of the beginning and the end of the string. An address ending in
// ".jpg" passes; one ending in ".JPG" or ".jpg?w=1" doesn't.
bool CirclePostDelegate::_isValidUrl(const QString &url)
{
    if (url.isEmpty())
        return false;
    if (!url.startsWith(QLatin1String("http://")) && !url.startsWith(QLatin1String("https://")))
        return false;
    for (const char *ending : {".jpg", ".jpeg", ".png", ".gif", ".webp"})
        if (url.endsWith(QLatin1String(ending)))
            return true;
    return false;
}

// One usable address is enough for the whole list to pass; an empty list fails.
bool CirclePostDelegate::_isValidCoverPicture(const QStringList &urls)
{
    return std::any_of(urls.begin(), urls.end(), [](const QString &url) { return _isValidUrl(url); });
}

// Gives the cover's address as it will be requested, or an empty string for no cover. The result
// becomes the text of the cover region and the key under which the picture cache is asked, so
// layout and painting have to use the same form. Only the home variant also requires a picture
// ending.
QString CirclePostDelegate::coverUrl(const DynamicsDetailEntity &post, Variant variant)
{
    const QStringList urls = post.fileUrls.value_or(QStringList());
    const QString first = urls.value(0);
    if (variant == Variant::feed)
        return first.isEmpty() ? QString() : OssImageUtil::convertUrl(first, kVideoRequestWidth);
    if (variant == Variant::manage)
        return first.isEmpty() ? QString() : ImageCdnUrl::resolve(first);
    return _isValidUrl(first) ? ImageCdnUrl::resolve(first) : QString();
}

// Decides by post type, with a missing type counting as 1. The variants differ for unknown types:
// a type of 3 opens the video feed from a feed card, but the details from a manage card, and from
// a home card too unless its dataType is 2. Feed cards open nothing in detail mode or for
// kBareAuthor.
CirclePostDelegate::Opens CirclePostDelegate::opens(const DynamicsDetailEntity &post, Variant variant,
                                                    CardState state)
{
    const std::int64_t kind = post.type.value_or(1);
    if (variant == Variant::manage)
        return kind == 2 ? Opens::videoFeed : Opens::circleDetails;
    if (variant == Variant::feed) {
        if (state.detail || post.userId == kBareAuthor)
            return Opens::nothing;
        return kind == 0 || kind == 1 ? Opens::circleDetails : Opens::videoFeed;
    }
    if (post.dataType.value_or(0) == 2 || kind == 2)
        return Opens::videoFeed;
    return Opens::circleDetails;
}

// Returns a laid-out text from the cache or lays it out now. Painting asks again with the
// arguments the layout used, so a repaint normally finds its entry instead of shaping the text a
// second time.
SpecialTextLayout CirclePostDelegate::textLayout(const QString &raw, int width, int maxLines, bool bold,
                                                 bool grey) const
{
    const SpecialTextStyle style = textStyle();
    // Everything that changes the result is in the key. For width 300, 5 lines, bold and not grey
    // it starts with "300:5:10:", then come the colour and the text. The raw text is appended
    // after the arg() calls, so a "%1" typed by a user isn't taken for a placeholder.
    const QString key = QStringLiteral("%1:%2:%3%4:%5:")
                            .arg(width)
                            .arg(maxLines)
                            .arg(int(bold))
                            .arg(int(grey))
                            .arg(style.color.rgba()) +
                        raw;
    if (const SpecialTextLayout *known = m_texts.object(key))
        return *known;
    SpecialTextStyle shown = style;
    if (grey)
        shown.color = kGrey;
    QFont base;
    base.setBold(bold);
    auto *laid = new SpecialTextLayout(SpecialTextLayout::of(raw, shown, width, base, maxLines));
    // Copied before the insert, because the cache takes ownership of the object and may delete it,
    // even during the insert itself.
    SpecialTextLayout out = *laid;
    m_texts.insert(key, laid);
    return out;
}

// Tells whether the full text needs more than kFoldedLines lines at this width. Exactly
// kFoldedLines lines still fit, so such a text gets no link. The answer doesn't depend on colour,
// so the key holds only width and text.
bool CirclePostDelegate::needsFold(const QString &raw, int width) const
{
    const QString key = QString::number(width) + QLatin1Char(':') + raw;
    auto it = m_folds.constFind(key);
    if (it != m_folds.constEnd())
        return *it;
    const bool fold = ExpandableMoreTextField::measureLines(raw, width) > kFoldedLines;
    // The map is emptied as a whole once it has grown past 20000 entries. This comes before the
    // insert, so the new answer is kept; the dropped ones are measured again when needed.
    if (m_folds.size() > 20000)
        m_folds.clear();
    m_folds.insert(key, fold);
    return fold;
}

// Adds the region of a text, the tap areas of its spans and, if it is folded, the link below it.
// Returns the height used without a gap after it, which the callers add. Folding needs both the
// caller's consent and a text that is too long.
int CirclePostDelegate::layoutText(RowLayout &l, const QString &name, const QString &raw, const QPoint &at,
                                   int width, bool fold, bool bold) const
{
    const bool folded = fold && needsFold(raw, width);
    const SpecialTextLayout text = textLayout(raw, width, folded ? kFoldedLines : 0, bold, false);
    const int height = int(std::ceil(text.size().height()));
    l.add(name, QRect(at, QSize(width, height)), text.shownText());
    // Hit areas are relative to the text, so they are moved to its position and widened to whole
    // pixels. A span with several rectangles, such as one broken across two lines, gives several
    // regions of the same name, and a tap on any of them leads to the same span.
    for (const SpecialTextLayout::HitArea &area : text.hitAreas())
        for (const QRectF &r : area.rects)
            l.add(QStringLiteral("token:%1:%2").arg(name).arg(area.span), r.translated(at).toAlignedRect());
    if (!folded)
        return height;
    const QFont font = pixelFont(14);
    l.add(
        QStringLiteral("text.more"),
        QRect(at.x(), at.y() + height + 2, labelWidth(S::current()->circle_read_more(), font) + 4, kLinkHeight - 2),
        S::current()->circle_read_more());
    // The link starts 2 below the text and is 20 high, so it ends exactly at kLinkHeight: a text
    // 120 high puts the link at 122 and returns 142.
    return height + kLinkHeight;
}

// Adds the pictures or the video cover and returns their height. Zero means nothing was added, and
// callers then leave out the gap as well. Type 0 has no media, type 1 shows a grid, and any other
// type is treated as a video.
int CirclePostDelegate::layoutMedia(RowLayout &l, const DynamicsDetailEntity &post, const QPoint &at,
                                    int width) const
{
    const QStringList urls = post.fileUrls.value_or(QStringList());
    const std::int64_t kind = post.type.value_or(1);
    if (kind == 0)
        return 0;
    if (kind == 1) {
        // A home card drops the whole grid when none of its addresses looks like a picture; the
        // other variants lay it out regardless.
        if (m_variant == Variant::home && !_isValidCoverPicture(urls))
            return 0;
        const QStringList shown = CircleImageItem::imgList(urls);
        const QList<QRect> tiles = CircleImageItem::tiles(int(shown.size()), at, width);
        // The index in the region name is the tile's position, and the region text is the address
        // that paintPicture() will ask for.
        for (int i = 0; i < tiles.size(); ++i)
            l.add(QStringLiteral("grid:%1").arg(i), tiles[i], CircleImageItem::tileUrl(shown[i]));
        return CircleImageItem::height(int(shown.size()), width);
    }
    const QString cover = coverUrl(post, m_variant);
    if (cover.isEmpty())
        return 0;
    const QRect box(at, QSize(kVideoWidth, kVideoHeight));
    l.add(QStringLiteral("cover"), box, cover);
    // These regions only record the state of the cover. paintPost() has no branch for them, since
    // paintPicture() asks the cache itself. They add no height, so a picture that arrives needs a
    // repaint but no new row height.
    if (m_pictures->failed(cover))
        l.add(QStringLiteral("cover.error"), box);
    else if (m_pictures->picture(cover).isNull())
        l.add(QStringLiteral("cover.loading"), box);
    l.add(QStringLiteral("play"), QRect(box.center() - QPoint(kPlay / 2, kPlay / 2), QSize(kPlay, kPlay)));
    return kVideoHeight;
}

// Lays out a feed card: avatar on the left, everything else in a column beside it. A post by
// kBareAuthor loses the avatar, name, more button and counters, but its text keeps the same
// indentation.
void CirclePostDelegate::layoutFeed(RowLayout &l, const DynamicsDetailEntity &post, const QRect &rect,
                                    CardState state, int *height) const
{
    const bool bare = post.userId == kBareAuthor;
    const int left = rect.left() + kPadding;
    const int column = left + kAvatar + 10;
    // The floor of 60 keeps the width positive in a very narrow view; the content then runs past
    // the right edge instead of being laid out at a negative width.
    const int width = std::max(60, rect.right() - kPadding - column);
    int y = rect.top() + 12;
    if (!bare) {
        l.add(QStringLiteral("avatar"), QRect(left, y, kAvatar, kAvatar), post.userId);
        const int nameWidth = state.detail ? width : width - kMoreWidth;
        l.add(QStringLiteral("name"), QRect(column, y, nameWidth, kNameHeight), textOf(post.userNickName));
        if (!state.detail)
            l.add(QStringLiteral("more"), QRect(column + width - kMoreWidth, y, kMoreWidth, kNameHeight));
        y += kNameHeight + 6;
    }
    const QString content = textOf(post.content);
    // A detail card passes false for folding, so its full text is laid out and the height makes
    // room for all of it.
    if (!content.isEmpty())
        y += layoutText(l, QStringLiteral("text"), content, QPoint(column, y), width, !state.detail, false) +
             kGap;
    const int media = layoutMedia(l, post, QPoint(column, y), width);
    if (media > 0)
        y += media + kGap;
    QString time = textOf(post.createTime);
    if (post.distanceStr && !post.distanceStr->isEmpty())
        time += QStringLiteral("  ") + *post.distanceStr;
    const QFont small = pixelFont(12);
    if (!bare) {
        const QString likes = totalText(post.likeTotal);
        const QString comments = totalText(post.commentTotal.value_or(0));
        // The mark takes 16 and a gap of 4, which gives the 20; paintPost() starts the number at
        // the same offset.
        const int likeWidth = 20 + labelWidth(likes, small) + 4;
        const int commentWidth = 20 + labelWidth(comments, small) + 4;
        const int right = column + width;
        // Placed from the right edge, with the time taking what is left. With the column at 60 and
        // a width of 300, labels 7 and 14 wide put the like box at 329 and the comment box at 279,
        // leaving 211 for the time.
        const QRect like(right - likeWidth, y, likeWidth, kBarHeight);
        const QRect comment(like.left() - 12 - commentWidth, y, commentWidth, kBarHeight);
        l.add(QStringLiteral("time"), QRect(column, y, std::max(0, comment.left() - 8 - column), kBarHeight),
              time);
        l.add(QStringLiteral("comment"), comment, comments);
        l.add(QStringLiteral("like"), like, likes);
        // The heart lies inside the like box and has no branch in paintPost(), which draws the
        // mark for "like" from the post itself. It gives the mark a name and a state of its own,
        // and a tap on it is handled as a like.
        l.add(QStringLiteral("heart"), QRect(like.left(), y + 4, 16, 16),
              post.isLike.value_or(0) == 1 ? QStringLiteral("liked") : QStringLiteral("unliked"));
    } else {
        l.add(QStringLiteral("time"), QRect(column, y, width, kBarHeight), time);
    }
    y += kBarHeight + 12;
    // The caller may pass null when it needs only the regions, as painting and hit tests do.
    if (height)
        *height = y - rect.top();
}

// Lays out a circle-home card. A pinned card starts folded and then shows no media, circle chip or
// bottom bar, though its title, its text and any topic tags remain. `open` is the one flag that
// decides this.
void CirclePostDelegate::layoutHome(RowLayout &l, const DynamicsDetailEntity &post, const QRect &rect,
                                    CardState state, int *height) const
{
    const bool pinned = isPinned(post);
    const bool open = !pinned || state.expanded;
    const int left = rect.left() + kPadding;
    const int right = rect.right() - kPadding;
    const int column = left + kAvatar + 10;
    int y = rect.top() + 12;
    l.add(QStringLiteral("avatar"), QRect(left, y, kAvatar, kAvatar), post.userId);

    // The name line: nickname, role, badge, level, each after the other; the corner keeps the more button or
    // the pinned label free.
    const int lineRight = right - (pinned ? 44 : kMoreWidth) - 6;
    const QFont nameFont = pixelFont(15, QFont::Medium);
    const QFont labelFont = pixelFont(10);
    const QString nickname = textOf(post.userNickName);
    QString role;
    // A missing or zero type means no role; 1 gives the first label, and any other value the
    // second.
    if (post.circleMasterType && *post.circleMasterType != 0)
        role = *post.circleMasterType == 1 ? S::current()->circle_leader_tip_1() : S::current()->circle_leader_tip_2();
    const QString vip = post.vipType >= 1 ? VipBadge::assetFor(QString::number(post.vipType)) : QString();
    const std::int64_t level = post.circleLevel.value_or(0);
    const int roleWidth = role.isEmpty() ? 0 : labelWidth(role, labelFont) + 10;
    // The labels get their space first and the nickname takes the rest. A role text 20 wide needs
    // 34, the badge 39 and the level 38, 111 together; of 240 available the nickname keeps 129. It
    // never drops below 20, even if the labels then run further right.
    const int trailing = (role.isEmpty() ? 0 : roleWidth + 4) + (vip.isEmpty() ? 0 : kBadgeWidth + 4) +
                         (level >= 1 ? 34 + 4 : 0);
    const int nameRoom = std::max(20, lineRight - column - trailing);
    // A short nickname takes only its own width, so the labels follow right after it; a long one
    // is cut to its room and elided when painted.
    const int nameWidth = std::min(nameRoom, labelWidth(nickname, nameFont) + 2);
    const int nameTop = y + (kAvatar - kNameHeight) / 2;
    l.add(QStringLiteral("name"), QRect(column, nameTop, nameWidth, kNameHeight), nickname);
    int x = column + nameWidth + 4;
    const int labelTop = nameTop + (kNameHeight - kLabelHeight) / 2;
    if (!role.isEmpty()) {
        l.add(QStringLiteral("role"), QRect(x, labelTop, roleWidth, kLabelHeight), role);
        x += roleWidth + 4;
    }
    if (!vip.isEmpty()) {
        l.add(QStringLiteral("vip"), QRect(x, labelTop, kBadgeWidth, kLabelHeight), vip);
        x += kBadgeWidth + 4;
    }
    // The region text is a picture path, but paintPost() draws the level as a chip from the post's
    // own value.
    if (level >= 1)
        l.add(QStringLiteral("level"), QRect(x, labelTop, 34, kLabelHeight),
              QStringLiteral("assets/images/more/img_%1denji.png").arg(level));
    if (pinned) {
        // On a pinned card the label and the arrow take the place of the more button. The label is
        // 20 high at the very top and the arrow starts at 24, so their tap areas don't overlap.
        l.add(QStringLiteral("top"), QRect(right - 40, rect.top(), 40 + kPadding, 20),
              S::current()->session_show_dialog_top());
        l.add(QStringLiteral("fold"), QRect(right - 28, rect.top() + 24, 28, 28),
              state.expanded ? QStringLiteral("up") : QStringLiteral("down"));
    } else {
        l.add(QStringLiteral("more"), QRect(right - kMoreWidth, nameTop, kMoreWidth, kNameHeight));
    }
    y += kAvatar + kGap;

    const int width = std::max(60, right - left);
    const QString title = textOf(post.title);
    if (!title.isEmpty())
        y += layoutText(l, QStringLiteral("title"), title, QPoint(left, y), width, false, true) + kGap;
    const QString content = textOf(post.content);
    // For a post that quotes another, the content is the quoted text. It is drawn grey beside a
    // label and cut to kFoldedLines lines without a link. It doesn't go through layoutText(), so
    // spans in it get no tap areas.
    if (post.oldPostId >= 1) {
        const QFont quoteFont = pixelFont(14);
        const int quoteLabel = labelWidth(S::current()->circle_quote_label(), quoteFont) + 2;
        const QString quoted = post.oldIsDelStatus == 0 ? S::current()->circle_quote_deleted() : content;
        const SpecialTextLayout text = textLayout(quoted, width - quoteLabel, kFoldedLines, false, true);
        // At least 20 high, so that the label beside a short or empty quote still fits.
        const int h = std::max(20, int(std::ceil(text.size().height())));
        l.add(QStringLiteral("quote.label"), QRect(left, y, quoteLabel, 20), S::current()->circle_quote_label());
        l.add(QStringLiteral("quote"), QRect(left + quoteLabel, y, width - quoteLabel, h), text.shownText());
        y += h + kGap;
    } else if (!content.isEmpty()) {
        y += layoutText(l, QStringLiteral("text"), content, QPoint(left, y), width, true, false) + kGap;
    }
    // The status is tested for posts that quote nothing too, so a card of either kind shows media
    // only when the value is 1.
    if (open && post.oldIsDelStatus == 1) {
        const int media = layoutMedia(l, post, QPoint(left, y), width);
        if (media > 0)
            y += media + kGap;
    }

    // Chips: the circle (unfolded cards) or, for posts of no circle, the topic tags.
    const QFont chipFont = pixelFont(12);
    const QString circleId = textOf(post.circleId);
    bool chips = false;
    int cx = left;
    // "0" marks a post of no circle. An empty id is a third case and gets neither tags nor a
    // circle chip.
    if (circleId == QLatin1String("0")) {
        const QStringList tags = post.tagse.value_or(QStringList());
        for (int i = 0; i < tags.size(); ++i) {
            const QString text = QStringLiteral("#") + tags[i];
            const int w = labelWidth(text, chipFont) + 20;
            // A chip moves to the next line only if it isn't the first on its line; otherwise one
            // wider than the card would leave an empty line above it. With edges 16 and 344, a
            // chip of 200 puts the next at 224, and one 150 wide would end at 374, so it goes back
            // to 16, 30 lower.
            if (cx > left && cx + w > right) {
                cx = left;
                y += kChipHeight + 6;
            }
            l.add(QStringLiteral("tag:%1").arg(i), QRect(cx, y, w, kChipHeight), text);
            cx += w + 8;
            chips = true;
        }
    } else if (open && !circleId.isEmpty()) {
        const QString name = textOf(post.circleName);
        l.add(QStringLiteral("circle"),
              QRect(left, y, std::min(width, labelWidth(name, chipFont) + 20), kChipHeight), name);
        chips = true;
    }
    // Each wrap has already moved y down, so only the last line of chips is added here.
    if (chips)
        y += kChipHeight + kGap;

    if (open) {
        const QFont small = pixelFont(12);
        const QString likes = totalText(post.likeTotal);
        const QString comments = totalText(post.commentTotal.value_or(0));
        const QString share = S::current()->dynamic_share();
        const int shareWidth = 22 + labelWidth(share, small) + 4;
        // Counters reserve at least 16 for the number, so a single digit still gets a box wide
        // enough to tap.
        const int commentWidth = 22 + std::max(16, labelWidth(comments, small)) + 4;
        const int likeWidth = 22 + std::max(16, labelWidth(likes, small)) + 4;
        // Placed from the right edge: share, then comment, then like, each 14 apart. The time gets
        // the rest, and max() keeps its width from going negative.
        const QRect shareBox(right - shareWidth, y, shareWidth, kBarHeight);
        const QRect commentBox(shareBox.left() - 14 - commentWidth, y, commentWidth, kBarHeight);
        const QRect likeBox(commentBox.left() - 14 - likeWidth, y, likeWidth, kBarHeight);
        l.add(QStringLiteral("time"), QRect(left, y, std::max(0, likeBox.left() - 8 - left), kBarHeight),
              TimeFormatUtils::formatTime(textOf(post.createTime)));
        l.add(QStringLiteral("like"), likeBox, likes);
        l.add(QStringLiteral("heart"), QRect(likeBox.left(), y + 3, 18, 18),
              post.isLike.value_or(0) == 1 ? QStringLiteral("liked") : QStringLiteral("unliked"));
        l.add(QStringLiteral("comment"), commentBox, comments);
        l.add(QStringLiteral("share"), shareBox, share);
        y += kBarHeight + kGap;
    }
    y += 4;
    if (height)
        *height = y - rect.top();
}

// Lays out a card of the manage tabs. It takes no CardState, so a long text stays folded here
// whatever the model says about the row.
void CirclePostDelegate::layoutManage(RowLayout &l, const DynamicsDetailEntity &post, const QRect &rect,
                                      int *height) const
{
    const int left = rect.left() + kPadding;
    const int right = rect.right() - kPadding;
    const int column = left + kAvatar + 10;
    int y = rect.top() + 12;
    l.add(QStringLiteral("avatar"), QRect(left, y, kAvatar, kAvatar), post.userId);

    // The name line: nickname, VIP badge and impression badge; the time and distance below it.
    const QFont nameFont = pixelFont(15, QFont::Medium);
    const QString nickname = textOf(post.userNickName);
    QString vip;
    // Only levels 1 and 2 have a badge. The path serves as the region's text; paintPost() picks
    // the drawn badge from the level instead.
    if (post.vipType == 1)
        vip = QStringLiteral("assets/dynamics/img_vip.png");
    else if (post.vipType == 2)
        vip = QStringLiteral("assets/dynamics/img_svip.png");
    const QString impression = QString::number(post.impressionDivide.value_or(0));
    // The impression badge is shown even for a missing value, as "0", and is never narrower than
    // the VIP badge: a text 10 wide gives 35, one 30 wide gives 44.
    const int impressionWidth = std::max(kBadgeWidth, labelWidth(impression, pixelFont(10)) + 14);
    const int trailing = (vip.isEmpty() ? 0 : kBadgeWidth + 4) + impressionWidth + 4;
    const int nameWidth =
        std::min(std::max(20, right - column - trailing), labelWidth(nickname, nameFont) + 2);
    l.add(QStringLiteral("name"), QRect(column, y, nameWidth, kNameHeight), nickname);
    int x = column + nameWidth + 4;
    const int labelTop = y + (kNameHeight - kLabelHeight) / 2;
    if (!vip.isEmpty()) {
        l.add(QStringLiteral("vip"), QRect(x, labelTop, kBadgeWidth, kLabelHeight), vip);
        x += kBadgeWidth + 4;
    }
    l.add(QStringLiteral("impression"), QRect(x, labelTop, impressionWidth, kLabelHeight), impression);
    QString time = textOf(post.createTime);
    if (post.distanceStr && !post.distanceStr->isEmpty())
        time += QLatin1Char(' ') + *post.distanceStr;
    // The name line is 22 high, so this one starts 24 below the top of the avatar and is 16 high.
    l.add(QStringLiteral("time"), QRect(column, y + kNameHeight + 2, std::max(0, right - column), 16), time);
    y += kAvatar + kGap;

    const int width = std::max(60, right - left);
    const QString title = textOf(post.title);
    if (!title.isEmpty())
        y += layoutText(l, QStringLiteral("title"), title, QPoint(left, y), width, false, true) + kGap;
    const QString content = textOf(post.content);
    if (!content.isEmpty())
        y += layoutText(l, QStringLiteral("text"), content, QPoint(left, y), width, true, false) + kGap;
    const int media = layoutMedia(l, post, QPoint(left, y), width);
    if (media > 0)
        y += media + kGap;

    // The footer: the totals on the left, the tab's two pills on the right.
    const QFont small = pixelFont(12);
    const QString likes = totalText(post.likeTotal);
    const QString comments = totalText(post.commentTotal.value_or(0));
    const QRect likeBox(left, y, 22 + std::max(16, labelWidth(likes, small)) + 4, kBarHeight);
    const QRect commentBox(likeBox.right() + 14, y, 22 + std::max(16, labelWidth(comments, small)) + 4,
                           kBarHeight);
    l.add(QStringLiteral("like"), likeBox, likes);
    l.add(QStringLiteral("heart"), QRect(likeBox.left(), y + 4, 16, 16),
          post.isLike.value_or(0) == 1 ? QStringLiteral("liked") : QStringLiteral("unliked"));
    l.add(QStringLiteral("comment"), commentBox, comments);
    // The tab decides both actions: restore and delete for removed posts, top and remove for the
    // others. A pinned post keeps the name "pill:top" and changes only its caption, so the
    // receiver of the tap must check the post to know which way to switch.
    const std::pair<QString, QString> pills[2] = {
        m_removedTab ? std::pair{QStringLiteral("pill:restore"), S::current()->circle_leader_tip_24()}
                     : std::pair{QStringLiteral("pill:top"),
                                 isPinned(post) ? S::current()->session_show_dialog_cancel_top() : S::current()->session_show_dialog_top()},
        m_removedTab ? std::pair{QStringLiteral("pill:delete"), S::current()->circle_leader_tip_25()}
                     : std::pair{QStringLiteral("pill:remove"), S::current()->contact_del()}};
    const int widths[2] = {labelWidth(pills[0].second, small) + 24, labelWidth(pills[1].second, small) + 24};
    // The pair ends at the right edge. With the edge at 344 and widths of 60 and 52, the first
    // starts at 222 and the second at 292, which ends at 344.
    int pillLeft = right - widths[0] - 10 - widths[1];
    for (int i = 0; i < 2; ++i) {
        l.add(pills[i].first, QRect(pillLeft, y, widths[i], kChipHeight), pills[i].second);
        pillLeft += widths[i] + 10;
    }
    y += kBarHeight + 12;
    if (height)
        *height = y - rect.top();
}

// The entry point for measuring, painting and hit tests. Regions are in the coordinates of `rect`,
// while the height is counted from its top, so the same post, width and state give the same height
// wherever the row stands.
RowLayout CirclePostDelegate::layoutPost(const DynamicsDetailEntity &post, const QRect &rect, CardState state,
                                         int *height) const
{
    RowLayout l;
    if (m_variant == Variant::feed)
        layoutFeed(l, post, rect, state, height);
    else if (m_variant == Variant::manage)
        layoutManage(l, post, rect, height);
    else
        layoutHome(l, post, rect, state, height);
    return l;
}

// Collects what the view knows about a row. An index from another kind of model, such as a proxy,
// counts as not expanded. The detail flag stays at its default, since only a card outside a list
// sets it.
CirclePostDelegate::CardState CirclePostDelegate::stateOf(const QModelIndex &index) const
{
    CardState state;
    const auto *model = dynamic_cast<const CirclePostModel *>(index.model());
    const DynamicsDetailEntity *post = CirclePostModel::recordAt(index);
    if (model && post)
        state.expanded = model->isExpanded(post->id.value_or(0));
    // Two invalid indexes compare equal, so without the validity test an invalid row would count
    // as covered while no title is.
    state.titleCovered = m_coveredTitle.isValid() && m_coveredTitle == index;
    return state;
}

RowLayout CirclePostDelegate::layoutRow(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const DynamicsDetailEntity *post = CirclePostModel::recordAt(index);
    if (!post)
        return {};
    return layoutPost(*post, option.rect, stateOf(index));
}

// Measures a row by laying it out at zero height, so it has to use the same state as layoutRow();
// otherwise an expanded card would be cut off.
int CirclePostDelegate::rowHeight(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const DynamicsDetailEntity *post = CirclePostModel::recordAt(index);
    if (!post)
        return 0;
    int height = 0;
    QRect rect = option.rect;
    // A view may ask for sizes before the option has a rectangle. The viewport's width is used
    // then, and in any case at least 200, so a row of 120 is measured as if it were 200 wide.
    if (rect.width() <= 0) {
        if (const auto *view = qobject_cast<const QAbstractItemView *>(option.widget))
            rect.setWidth(view->viewport()->width());
    }
    layoutPost(*post, QRect(0, 0, std::max(rect.width(), 200), 0), stateOf(index), &height);
    return height;
}

// Measuring and drawing go through the same LaidLabels object, so the font given here must match
// the one later passed to drawLabel().
int CirclePostDelegate::labelWidth(const QString &text, const QFont &font) const
{
    return m_labels->width(text, font);
}

void CirclePostDelegate::drawLabel(QPainter *painter, const QRect &box, const QString &text,
                                   const QFont &font, const QColor &color, Qt::Alignment align,
                                   bool elide) const
{
    m_labels->draw(painter, box, text, font, color, align, elide);
}

void CirclePostDelegate::paintChip(QPainter *painter, const QRect &box, const QString &text,
                                   const QColor &fill, const QColor &color, const QFont &font) const
{
    painter->setPen(Qt::NoPen);
    painter->setBrush(fill);
    // A radius of half the height makes the ends full half circles: 12 for a chip 24 high.
    painter->drawRoundedRect(box, box.height() / 2.0, box.height() / 2.0);
    drawLabel(painter, box, text, font, color, Qt::AlignCenter);
}

// Draws the picture if there is one, the fallback cover if loading failed, and otherwise a plain
// placeholder. The box is filled in each case, so a card doesn't change shape as its pictures
// arrive.
void CirclePostDelegate::paintPicture(QPainter *painter, const QRect &box, const QString &url,
                                      bool spinner) const
{
    // Taken from the device being painted on, which may have a different ratio from the one read
    // in the constructor.
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QImage image = m_drawn->drawn(url, m_pictures->picture(url), box.size(), dpr);
    if (!image.isNull()) {
        painter->drawImage(box.topLeft(), image);
        return;
    }
    if (m_pictures->failed(url)) {
        DefaultAvatar::paintCover(*painter, box);
        return;
    }
    painter->fillRect(box, CachedNetworkImage::placeholderColor());
    if (spinner) {
        painter->setPen(QPen(kAccent, 2));
        painter->setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree: this starts at the top and runs 270
        // degrees clockwise. It is a still arc; nothing here animates it.
        painter->drawArc(QRect(box.center() - QPoint(9, 9), QSize(18, 18)), 90 * 16, -270 * 16);
    }
}

// Draws the background, then each region in the order of the layout. `layout` must come from the
// same post, rectangle and state, because some branches go back to the post for the raw text or a
// flag and combine it with the region's box.
void CirclePostDelegate::paintPost(QPainter *painter, const QRect &rect, const DynamicsDetailEntity &post,
                                   CardState state, const RowLayout &layout) const
{
    const AppTheme theme = ThemeManager::currentOrFallbackTheme();
    const QColor text = textColor();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    const bool pinned = m_variant == Variant::home && isPinned(post);
    painter->fillRect(rect, pinned ? (theme.dark ? kPinnedBackgroundDark : kPinnedBackground) : theme.card);

    for (const RowLayout::Region &r : layout.regions()) {
        const QString &name = r.name;
        if (name == QLatin1String("avatar")) {
            // The inner save and restore confine the round clip to the avatar; without them the
            // regions after it would be clipped to that circle.
            painter->save();
            QPainterPath clip;
            clip.addEllipse(QRectF(r.rect));
            painter->setClipPath(clip);
            m_avatars->paintUser(*painter, r.rect, r.text);
            painter->restore();
        } else if (name == QLatin1String("name")) {
            const bool red = m_variant == Variant::home && post.vipType >= 1;
            drawLabel(painter, r.rect, r.text, pixelFont(15, QFont::Medium),
                      red ? QColor(0xF5, 0x22, 0x2D) : text, Qt::AlignLeft | Qt::AlignVCenter, true);
        } else if (name == QLatin1String("more")) {
            painter->drawPixmap(QRect(r.rect.center() - QPoint(10, 10), QSize(20, 20)), m_moreMark);
        } else if (name == QLatin1String("role")) {
            paintChip(painter, r.rect, r.text, kAccent, Qt::white, pixelFont(10));
        } else if (name == QLatin1String("vip")) {
            // The manage card names the badge's picture; the drawn badge of that level stands for it.
            const QString badge =
                m_variant == Variant::manage ? VipBadge::assetFor(QString::number(post.vipType)) : r.text;
            VipBadge::paintFrame(*painter, QRectF(r.rect), badge, 0);
        } else if (name == QLatin1String("impression")) {
            QLinearGradient fill(r.rect.topLeft(), r.rect.topRight());
            fill.setColorAt(0, QColor(0xFF, 0x8A, 0x3D));
            fill.setColorAt(1, QColor(0xFF, 0x5E, 0x7E));
            painter->setPen(Qt::NoPen);
            painter->setBrush(fill);
            painter->drawRoundedRect(QRectF(r.rect), 4, 4);
            drawLabel(painter, r.rect.adjusted(4, 0, -4, 0), r.text, pixelFont(10), Qt::white,
                      Qt::AlignCenter, true);
        } else if (name.startsWith(QLatin1String("pill:"))) {
            const bool filled = name == QLatin1String("pill:top");
            const QColor color = name == QLatin1String("pill:delete") ? QColor(0xF5, 0x22, 0x2D) : kAccent;
            // Moved in by half a pixel, so a 1 wide outline stays inside the region instead of
            // straddling its edge.
            const QRectF box = QRectF(r.rect).adjusted(0.5, 0.5, -0.5, -0.5);
            painter->setPen(filled ? Qt::NoPen : QPen(color, 1));
            painter->setBrush(filled ? QBrush(color) : QBrush(Qt::NoBrush));
            painter->drawRoundedRect(box, box.height() / 2, box.height() / 2);
            drawLabel(painter, r.rect, r.text, pixelFont(12), filled ? Qt::white : color, Qt::AlignCenter);
        } else if (name == QLatin1String("level")) {
            paintChip(painter, r.rect, QStringLiteral("Lv%1").arg(post.circleLevel.value_or(0)),
                      QColor(0xFF, 0xA9, 0x3A), Qt::white, pixelFont(10, QFont::Bold));
        } else if (name == QLatin1String("top")) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(kAccent);
            QPainterPath corner;
            corner.addRoundedRect(QRectF(r.rect), 8, 8);
            painter->fillPath(corner, kAccent);
            // The tab is 40 plus the padding wide. Taking off the padding less 4 centres the text
            // in the left 44, whatever the padding is.
            drawLabel(painter, r.rect.adjusted(0, 0, -kPadding + 4, 0), r.text, pixelFont(11), Qt::white,
                      Qt::AlignCenter);
        } else if (name == QLatin1String("fold")) {
            QPen pen(kGrey, 1.6);
            pen.setCapStyle(Qt::RoundCap);
            painter->setPen(pen);
            const QPointF c = QRectF(r.rect).center();
            // y grows downwards, so -3 puts the middle point above the two ends and the arrow
            // points up; 3 turns it over.
            const qreal d = r.text == QLatin1String("up") ? -3 : 3;
            painter->drawPolyline(QPolygonF({c + QPointF(-6, -d), c + QPointF(0, d), c + QPointF(6, -d)}));
        } else if (name == QLatin1String("text") && state.detail) {
            // The detail card's text is a selectable view of its own over this region.
        } else if (name == QLatin1String("title") && state.titleCovered) {
            // So is a covered title.
        } else if (name == QLatin1String("title") || name == QLatin1String("text")) {
            const QString raw = name == QLatin1String("title") ? textOf(post.title) : textOf(post.content);
            // The link's presence in the layout tells whether the text was folded. A title is laid
            // out without folding, so the link never applies to it.
            const bool folded = layout.contains(QStringLiteral("text.more")) && name == QLatin1String("text");
            // The region holds the text as shown, not the markup, so the layout is fetched again
            // from the raw text. Width, line limit and weight must match those in layoutText(), or
            // the drawn lines would no longer fit the region and its tap areas.
            textLayout(raw, r.rect.width(), folded ? kFoldedLines : 0, name == QLatin1String("title"), false)
                .draw(painter, r.rect.topLeft());
        } else if (name == QLatin1String("text.more")) {
            drawLabel(painter, r.rect, r.text, pixelFont(14), kAccent, Qt::AlignLeft | Qt::AlignVCenter);
        } else if (name == QLatin1String("quote.label")) {
            drawLabel(painter, r.rect, r.text, pixelFont(14), QColor(0x5A, 0x9B, 0xE6),
                      Qt::AlignLeft | Qt::AlignTop);
        } else if (name == QLatin1String("quote")) {
            // The same choice as in layoutHome(): the region's height was measured for this text.
            const QString quoted =
                post.oldIsDelStatus == 0 ? S::current()->circle_quote_deleted() : textOf(post.content);
            textLayout(quoted, r.rect.width(), kFoldedLines, false, true).draw(painter, r.rect.topLeft());
        } else if (name.startsWith(QLatin1String("grid:"))) {
            paintPicture(painter, r.rect, r.text, false);
        } else if (name == QLatin1String("cover")) {
            paintPicture(painter, r.rect, r.text, m_variant == Variant::home);
        } else if (name == QLatin1String("play")) {
            paintPlay(*painter, r.rect);
        } else if (name == QLatin1String("circle") || name.startsWith(QLatin1String("tag:"))) {
            paintChip(painter, r.rect, r.text,
                      theme.dark ? QColor(0x1E, 0x33, 0x52) : QColor(0xE6, 0xF0, 0xFF), kAccent,
                      pixelFont(12));
        } else if (name == QLatin1String("time")) {
            drawLabel(painter, r.rect, r.text, pixelFont(12), kGrey, Qt::AlignLeft | Qt::AlignVCenter, true);
        } else if (name == QLatin1String("comment") || name == QLatin1String("like") ||
                   name == QLatin1String("share")) {
            // The mark is centred on the box's height at its left edge. It is 16 wide, so the
            // number, drawn from 20 on, starts 4 after it.
            const QRect mark(r.rect.left(), r.rect.center().y() - 8, 16, 16);
            if (name == QLatin1String("comment")) {
                painter->setPen(QPen(kGrey, 1.4));
                painter->setBrush(Qt::NoBrush);
                painter->drawPath(bubblePath(QRectF(mark).adjusted(1, 1, -1, -1)));
            } else if (name == QLatin1String("share")) {
                paintShareMark(*painter, QRectF(mark), kGrey);
            } else {
                const bool liked = post.isLike.value_or(0) == 1;
                const QPainterPath heart =
                    LikeButtonPainter::heartPath(QRectF(mark).adjusted(0.5, 1, -0.5, -0.5));
                if (liked) {
                    painter->fillPath(heart, LikeButtonPainter::kLiked);
                } else {
                    painter->setPen(QPen(kGrey, 1.4));
                    painter->setBrush(Qt::NoBrush);
                    painter->drawPath(heart);
                }
            }
            drawLabel(painter, r.rect.adjusted(20, 0, 0, 0), r.text, pixelFont(12), kGrey,
                      Qt::AlignLeft | Qt::AlignVCenter);
        }
    }
    // Rows of the feed and manage lists are parted by a line; home cards and the detail card have
    // none.
    if ((m_variant == Variant::feed && !state.detail) || m_variant == Variant::manage) {
        painter->setPen(QPen(theme.divider, 0.5));
        // bottom() is the last pixel row inside the rectangle, so adding 0.5 puts the line at that
        // row's centre, still within the card and not under the next one.
        painter->drawLine(QPointF(rect.left() + kPadding, rect.bottom() + 0.5),
                          QPointF(rect.right() - kPadding, rect.bottom() + 0.5));
    }
    painter->restore();
}

void CirclePostDelegate::paintRow(QPainter *painter, const QStyleOptionViewItem &option,
                                  const QModelIndex &index, const RowLayout &layout) const
{
    const DynamicsDetailEntity *post = CirclePostModel::recordAt(index);
    // The state is worked out again here, so it must not have changed since layoutRow() built
    // `layout`. An index without a record paints nothing, just as it gets no regions and no
    // height.
    if (post)
        paintPost(painter, option.rect, *post, stateOf(index), layout);
}
