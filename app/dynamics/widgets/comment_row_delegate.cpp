/*
 * Measures and paints the rows of a comment thread from one shared description. layoutRow turns a
 * model row into named rectangles with their texts, rowHeight takes the lowest edge among them,
 * and paintRow looks the same names up to draw. A region's presence also carries state, such as a
 * picture still loading or a footer at the end of the list, so a name changed on one side must
 * change on the other. Avatars and pictures come from two caches, and a finished load is announced
 * through imagesChanged. Optional callbacks supply the post's author, the footer's state and the
 * progress of a like animation.
 */
#include "app/dynamics/widgets/comment_row_delegate.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "app/dynamics/comments/comment_engine.h"
#include "app/dynamics/widgets/comment_thread_model.h"
#include "app/dynamics/widgets/like_button_painter.h"
#include "app/dynamics/widgets/markup_text_layout.h"
#include "app/dynamics/widgets/markup_text_view.h"
#include "app/provider/user_info_vm.h"
#include "app/theme/theme_manager.h"
#include "app/utils/oss_image_util.h"
#include "app/views/contact/widget/row_avatar_cache.h"
#include "l10n/s.h"

namespace {

constexpr int kTopPadding = 10;
constexpr int kCommentBottomPadding = 8;
constexpr int kNameHeight = 18;
constexpr int kInfoHeight = 18;
constexpr int kMoreHeight = 30;
constexpr int kFooterHeight = 50;
constexpr int kGap = 10;
// Avatars arrive decoded this large, pictures at twice their box for sharp edges.
constexpr int kAvatarDecode = 66;
constexpr int kPictureDecode = 240;

QFont sizedFont(const QFont &base, int size)
{
    QFont f = base;
    f.setPixelSize(int(SpecialTextLayout::pixelSizeOf(size)));
    return f;
}

// Without a theme manager instance the light colours apply.
bool isDark()
{
    const ThemeManager *theme = ThemeManager::instance();
    return theme && theme->isDark();
}

// A small arc turning with nothing: rows are painted on demand, so the spinner is a still mark of activity.
void paintSpinner(QPainter &painter, const QRect &box, const QColor &color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 2.5, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree. The arc starts at twelve o'clock and runs
    // 270 degrees clockwise, which leaves the upper left quarter open. The inset of 2 keeps the
    // thick pen within the box.
    painter.drawArc(QRectF(box).adjusted(2, 2, -2, -2), 90 * 16, -270 * 16);
    painter.restore();
}

} // namespace

CommentRowDelegate::CommentRowDelegate(CommentThreadModel *model, QObject *parent)
    : RowDelegate(parent), m_model(model), m_avatars(new RowAvatarCache(kAvatarDecode, this)),
      m_pictures(new RowAvatarCache(kPictureDecode, this))
{
    // Both caches report through the same signal, so a listener does not learn which kind of image
    // arrived.
    connect(m_avatars, &RowAvatarCache::loaded, this, &CommentRowDelegate::imagesChanged);
    connect(m_pictures, &RowAvatarCache::loaded, this, &CommentRowDelegate::imagesChanged);
}

// The order of the tests decides ties: when commenter, post author and current user are all "7",
// the author badge wins. An empty commenter id leaves first, since it would otherwise match an
// empty author or user id and earn a badge nobody should have.
QString CommentRowDelegate::badgeOf(const QString &commenterUid, const QString &postAuthorUid,
                                    const QString &myUid)
{
    if (commenterUid.isEmpty())
        return {};
    if (commenterUid == postAuthorUid)
        return S::current()->dynamics_note_comment_identity_author();
    if (commenterUid == myUid)
        return S::current()->dynamics_note_comment_identity_my();
    return {};
}

// The separators stay when the province is absent, so four spaces then stand between the time and
// the reply word. The reply word comes last, which the eliding in paintRow relies on.
QString CommentRowDelegate::infoOf(const Comment &comment)
{
    return comment.displayTime + QStringLiteral("  ") + comment.province.value_or(QString()) +
           QStringLiteral("  ") + S::current()->long_click_msg_replay();
}

QString CommentRowDelegate::pictureUrlOf(const Comment &comment)
{
    return comment.images.isEmpty() ? QString() : OssImageUtil::convertUrl(comment.images);
}

// Measuring and painting both come through here. They must pass the same width and reply flag, or
// the drawn text would wrap differently from the height reserved for it. The width is raised to at
// least 1, so a very narrow view still gives a usable layout.
SpecialTextLayout CommentRowDelegate::contentLayout(const Comment &comment, int width, bool reply) const
{
    SpecialTextStyle style = SpecialTextView::defaultStyle();
    style.size = 14;
    style.fixedSize = reply && m_fixedSizeReplies;
    return SpecialTextLayout::of(comment.content.value_or(QString()), style, std::max(1, width));
}

int CommentRowDelegate::rowHeight(const QStyleOptionViewItem &given, const QModelIndex &index) const
{
    // The view asks for sizes without a rectangle: rows take its width.
    QStyleOptionViewItem option = given;
    if (const auto *view = qobject_cast<const QAbstractItemView *>(given.widget))
        option.rect = QRect(0, 0, view->viewport()->width(), 1);
    const RowLayout layout = layoutRow(option, index);
    // The running bottom starts at the row's top, so a layout without regions adds nothing and the
    // final clamp gives a height of 1. QRect::bottom() is the last pixel inside, hence the +1: a
    // footer 50 high from top 0 has bottom() 49 and yields 50. Comments and replies get 8 more
    // pixels below, other rows none.
    int bottom = option.rect.top();
    for (const RowLayout::Region &r : layout.regions())
        bottom = std::max(bottom, r.rect.bottom() + 1);
    const auto kind = CommentThreadModel::RowKind(index.data(CommentThreadModel::KindRole).toInt());
    const bool padded =
        kind == CommentThreadModel::RowKind::comment || kind == CommentThreadModel::RowKind::reply;
    return std::max(1, bottom - option.rect.top() + (padded ? kCommentBottomPadding : 0));
}

RowLayout CommentRowDelegate::layoutRow(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int row = index.row();
    // The height is not known yet while it is being worked out: lay out from the row's top.
    const QRect rect(option.rect.topLeft(), QSize(option.rect.width(), std::max(option.rect.height(), 1)));
    switch (m_model->kindAt(row)) {
    case CommentThreadModel::RowKind::comment:
        return layoutComment(rect, row, false);
    case CommentThreadModel::RowKind::reply:
        return layoutComment(rect, row, true);
    case CommentThreadModel::RowKind::moreReplies:
        return layoutMore(rect, row);
    case CommentThreadModel::RowKind::footer:
        return layoutFooter(rect);
    }
    return {};
}

// Places a row from left to right as avatar, text column and, when likes are shown, the like box;
// the text column grows downwards from name to content, picture and info line. Each part's top
// depends on the bottom of the one above, so the order of the computations matters. A row without
// a comment gives an empty layout.
RowLayout CommentRowDelegate::layoutComment(const QRect &rect, int row, bool reply) const
{
    RowLayout l;
    const Comment *c = m_model->commentAt(row);
    if (!c)
        return l;
    const int avatarSide = reply ? kReplyAvatar : kCommentAvatar;
    // A reply is indented by the comment avatar and the gap, which lines its avatar up with the
    // text column of a top-level comment.
    const int left = rect.left() + kSidePadding + (reply ? kCommentAvatar + kGap : 0);
    const int top = rect.top() + (reply ? kTopPadding / 2 : kTopPadding);
    const QRect avatar(left, top, avatarSide, avatarSide);
    // QRect::right() is the last pixel inside, 299 for a rectangle 300 wide from 0. The +1 makes
    // up for that, so exactly kSidePadding remains free to the right of the like box.
    const QRect like(rect.right() - kSidePadding - kLikeWidth + 1, top, kLikeWidth,
                     LikeButtonPainter::kHeart + 2 + LikeButtonPainter::kCountHeight);
    const int x = avatar.right() + 1 + kGap;
    // This edge is exclusive. Without likes the text column takes over their space up to the side
    // padding; with them it stops 8 pixels short.
    const int textRight = m_showsLikes ? like.left() - 8 : rect.right() - kSidePadding + 1;
    const int width = std::max(1, textRight - x);

    const QFontMetrics small(sizedFont(QFont(), 12));
    const QString nick = c->nickName.value_or(QString());
    // Without an owner callback the author id is empty. No commenter can match it, because badgeOf
    // turns empty commenters away first.
    const QString badge = badgeOf(c->userId.value_or(QString()), m_ownerUid ? m_ownerUid() : QString(),
                                  UserInfoVm::instance().currentUser().uid());
    const QFontMetrics tiny(sizedFont(QFont(), 10));
    const int badgeWidth = badge.isEmpty() ? 0 : tiny.horizontalAdvance(badge) + 8;
    // A long nickname gives way to the badge. With a column 200 wide and a badge of 30, a nickname
    // needing 252 is cut to 200 - 30 - 6 = 164; the badge then starts 168 into the column and ends
    // at 198. The text itself is shortened with an ellipsis when painted.
    const QRect name(x, top, std::min(small.horizontalAdvance(nick) + 2, width - badgeWidth - 6),
                     kNameHeight);

    const SpecialTextLayout content = contentLayout(*c, width, reply);
    // The height is rounded up, 41.2 becoming 42, so a fractional layout does not lose part of its
    // last line to what follows.
    const QRect contentRect(x, name.bottom() + 1 + 4, width, int(std::ceil(content.size().height())));
    int y = contentRect.bottom() + 1;

    QRect picture;
    const QString pictureUrl = pictureUrlOf(*c);
    if (!pictureUrl.isEmpty()) {
        // The box stays the same when the picture arrives, so the row keeps its height.
        picture = QRect(x, y + 6, kPictureMax, kPictureMax);
        y = picture.bottom() + 1;
    }
    const QRect info(x, y + (reply ? 8 : 4), width, kInfoHeight);

    // This region spans the whole text column from the name to the info line and so overlaps the
    // finer regions added after it.
    l.add(QStringLiteral("text"), QRect(x, top, width, info.bottom() + 1 - top));
    l.add(QStringLiteral("avatar"), avatar);
    l.add(QStringLiteral("name"), name, nick);
    if (!badge.isEmpty())
        l.add(QStringLiteral("badge"), QRect(name.right() + 5, top + 2, badgeWidth, kNameHeight - 4), badge);
    l.add(QStringLiteral("content"), contentRect, content.shownText());
    // A token that wraps has one rectangle per piece, and these are merged into a single bounding
    // region. The region's name carries the span index that comment_row_actions::tapToken reads
    // back. Hit areas are relative to the content, so they are moved to the content's place in the
    // row and rounded outwards to whole pixels.
    for (int i = 0; i < content.hitAreas().size(); ++i) {
        QRectF area;
        for (const QRectF &r : content.hitAreas()[i].rects)
            area = area.united(r);
        l.add(QStringLiteral("token:%1").arg(content.hitAreas()[i].span),
              area.translated(contentRect.topLeft()).toAlignedRect(),
              content.spans().at(content.hitAreas()[i].span).shownText);
    }
    // The plain "picture" region exists in every state and tells paintRow to draw the box; the
    // extra one names the state while there is no image. Failure is asked about first, so a
    // picture that failed is not reported as still loading.
    if (!picture.isNull()) {
        if (m_pictures->failed(pictureUrl))
            l.add(QStringLiteral("picture:error"), picture, S::current()->dynamics_image_load_fail());
        else if (m_pictures->picture(pictureUrl).isNull())
            l.add(QStringLiteral("picture:loading"), picture);
        l.add(QStringLiteral("picture"), picture);
    }
    // Only top-level comments show the pinned mark. It shares the line with the info text, sitting
    // at the left while that text is drawn against the right edge.
    if (!reply && c->isTop.value_or(false)) {
        const QString pinned = S::current()->dynamics_note_comment_top_up();
        l.add(QStringLiteral("pinned"),
              QRect(x, info.top(), tiny.horizontalAdvance(pinned) + 10, kInfoHeight), pinned);
    }
    l.add(QStringLiteral("info"), info, infoOf(*c));
    // Leaving here omits the like regions, and paintRow draws no heart when "like" is missing.
    if (!m_showsLikes)
        return l;
    l.add(QStringLiteral("like"), like);
    const QString count = LikeButtonPainter::countText(c->likes);
    if (!count.isEmpty())
        l.add(QStringLiteral("likeCount"), LikeButtonPainter::countRect(like), count);
    return l;
}

// Describes the row that opens further replies. It starts at the replies' indent and holds at most
// one region, whose name separates a clickable "more" from "more:loading".
RowLayout CommentRowDelegate::layoutMore(const QRect &rect, int row) const
{
    RowLayout l;
    const int entry = m_model->entryAt(row);
    const CommentEngine *engine = m_model->engine();
    // The entry is checked against the engine's current list before indexing, so a row the list no
    // longer covers gets an empty layout instead of an out-of-range read.
    if (!engine || entry < 0 || entry >= int(engine->comments().size()))
        return l;
    const CommentVO &vo = engine->comments()[std::size_t(entry)];
    const QRect area(rect.left() + kSidePadding + kCommentAvatar + kGap, rect.top(),
                     rect.width() - 2 * kSidePadding - kCommentAvatar - kGap, kMoreHeight);
    const S &s = *S::current();
    switch (CommentThreadModel::moreStateOf(vo)) {
    case CommentThreadModel::MoreState::expand:
        // The leading dash appears only in this state. paintRow recognises the text by this exact
        // prefix to colour it apart, so both places must keep the same characters.
        l.add(QStringLiteral("more"), area,
              QStringLiteral("— ") + s.dynamics_note_comment_expand(int(vo.comment.hasMoreReplies)));
        break;
    case CommentThreadModel::MoreState::loading:
        l.add(QStringLiteral("more:loading"), area, s.dynamics_note_comment_loading());
        break;
    case CommentThreadModel::MoreState::expandMore:
        l.add(QStringLiteral("more"), area, s.dynamics_note_comment_expand_more());
        break;
    case CommentThreadModel::MoreState::none:
        break;
    }
    return l;
}

RowLayout CommentRowDelegate::layoutFooter(const QRect &rect) const
{
    RowLayout l;
    const CommentEngine *engine = m_model->engine();
    const QRect area(rect.left(), rect.top(), rect.width(), kFooterHeight);
    if (!engine)
        return l;
    // When set, the callback replaces the engine's state altogether: true shows the spinner, false
    // an empty row, and the end-of-list text does not appear. Otherwise the end of the list is
    // tested before loading, so the text wins over a spinner.
    if (m_quietFooter)
        l.add(m_quietFooter() ? QStringLiteral("footer:loading") : QStringLiteral("footer:idle"), area);
    else if (!engine->hasMore())
        l.add(QStringLiteral("footer"), area, S::current()->dynamics_note_comment_no_more());
    else if (engine->isLoading())
        l.add(QStringLiteral("footer:loading"), area);
    else
        // Nothing shows, yet the row keeps its place, so reaching it asks for the next page.
        l.add(QStringLiteral("footer:idle"), area);
    return l;
}

// Draws what layoutRow described, with the row kind choosing the branch. The painter is saved once
// at the top, so each early return has to restore it, or font, pen and clip would leak into the
// next row.
void CommentRowDelegate::paintRow(QPainter *painter, const QStyleOptionViewItem &option,
                                  const QModelIndex &index, const RowLayout &layout) const
{
    const AppTheme theme = ThemeManager::currentOrFallbackTheme();
    const QColor text = theme.onSurface;
    painter->save();
    const QFont base = option.font;
    const int row = index.row();
    const auto kind = m_model->kindAt(row);

    // An idle footer matches neither branch and leaves its space blank.
    if (kind == CommentThreadModel::RowKind::footer) {
        if (layout.contains(QStringLiteral("footer"))) {
            painter->setFont(sizedFont(base, 13));
            painter->setPen(kGrey);
            painter->drawText(layout.rect(QStringLiteral("footer")), Qt::AlignCenter,
                              layout.text(QStringLiteral("footer")));
        } else if (layout.contains(QStringLiteral("footer:loading"))) {
            QRect box(0, 0, 22, 22);
            box.moveCenter(layout.rect(QStringLiteral("footer:loading")).center());
            paintSpinner(*painter, box, kBlue);
        }
        painter->restore();
        return;
    }
    if (kind == CommentThreadModel::RowKind::moreReplies) {
        painter->setFont(sizedFont(base, 13));
        const bool loading = layout.contains(QStringLiteral("more:loading"));
        const QString name = loading ? QStringLiteral("more:loading") : QStringLiteral("more");
        const QRect area = layout.rect(name);
        QString shown = layout.text(name);
        int x = area.left();
        if (shown.startsWith(QStringLiteral("— "))) {
            // The dash of the first expansion is lighter than its words.
            painter->setPen(QColor(0xCC, 0xCC, 0xCC));
            const QString dash = QStringLiteral("— ");
            painter->drawText(QRect(x, area.top(), area.width(), area.height()),
                              Qt::AlignVCenter | Qt::AlignLeft, dash);
            // The dash is measured in the font it was drawn with, so the words continue right
            // where it ends.
            x += painter->fontMetrics().horizontalAdvance(dash);
            shown = shown.mid(dash.size());
        }
        painter->setPen(loading ? kLoadingBlue : kBlue);
        painter->drawText(QRect(x, area.top(), area.right() - x, area.height()),
                          Qt::AlignVCenter | Qt::AlignLeft, shown);
        painter->restore();
        return;
    }

    const Comment *c = m_model->commentAt(row);
    if (!c) {
        painter->restore();
        return;
    }
    painter->setRenderHint(QPainter::Antialiasing);
    {
        const QRect box = layout.rect(QStringLiteral("avatar"));
        // The round clip gets its own save and restore; without them everything drawn later would
        // be cut to the avatar's circle.
        painter->save();
        QPainterPath round;
        round.addEllipse(QRectF(box));
        painter->setClipPath(round, Qt::IntersectClip);
        m_avatars->paintUser(*painter, box, c->userId.value_or(QString()));
        painter->restore();
    }
    painter->setFont(sizedFont(base, 12));
    painter->setPen(kGrey);
    painter->drawText(layout.rect(QStringLiteral("name")), Qt::AlignLeft | Qt::AlignVCenter,
                      painter->fontMetrics().elidedText(layout.text(QStringLiteral("name")), Qt::ElideRight,
                                                        layout.rect(QStringLiteral("name")).width()));
    if (layout.contains(QStringLiteral("badge"))) {
        const QRect badge = layout.rect(QStringLiteral("badge"));
        QColor back = theme.primary;
        // The tint behind the badge is more opaque in the dark theme than in the light one.
        back.setAlpha(isDark() ? 0x40 : 0x1F);
        painter->setPen(Qt::NoPen);
        painter->setBrush(back);
        painter->drawRoundedRect(badge, 3, 3);
        painter->setFont(sizedFont(base, 10));
        painter->setPen(kBlue);
        painter->drawText(badge, Qt::AlignCenter, layout.text(QStringLiteral("badge")));
    }
    const QRect contentRect = layout.rect(QStringLiteral("content"));
    // The content is laid out again at the measured width, which reproduces the line breaks behind
    // the row's height and token regions.
    contentLayout(*c, contentRect.width(), m_model->kindAt(row) == CommentThreadModel::RowKind::reply)
        .draw(painter, contentRect.topLeft());

    if (layout.contains(QStringLiteral("picture"))) {
        const QRect box = layout.rect(QStringLiteral("picture"));
        painter->save();
        QPainterPath rounded;
        rounded.addRoundedRect(QRectF(box), 6, 6);
        painter->setClipPath(rounded, Qt::IntersectClip);
        // The URL is derived just as in layoutComment, so both ask the cache for the same entry.
        const QImage image = m_pictures->picture(pictureUrlOf(*c));
        if (!image.isNull()) {
            painter->setRenderHint(QPainter::SmoothPixmapTransform);
            // The image keeps its proportions and sits at the box's top left. In a box 120 pixels
            // square, a 240 by 120 image is drawn 120 by 60, and the rest of the box stays
            // unpainted.
            const QRect fitted(box.topLeft(), image.size().scaled(box.size(), Qt::KeepAspectRatio));
            painter->drawImage(fitted, image);
        } else {
            painter->fillRect(box, isDark() ? QColor(0x33, 0x33, 0x33) : QColor(0xF0, 0xF0, 0xF0));
            if (layout.contains(QStringLiteral("picture:error"))) {
                // The icon starts 22 pixels above the centre rather than 12, which leaves room for
                // the caption below it, so the pair looks centred.
                const QRect icon(box.center().x() - 12, box.center().y() - 22, 24, 24);
                painter->setPen(QPen(kGrey, 2));
                painter->setBrush(Qt::NoBrush);
                painter->drawRoundedRect(icon.adjusted(2, 2, -2, -2), 3, 3);
                painter->drawLine(icon.topLeft() + QPoint(4, 4), icon.bottomRight() - QPoint(4, 4));
                painter->setFont(sizedFont(base, 12));
                painter->drawText(QRect(box.left(), icon.bottom() + 4, box.width(), 20),
                                  Qt::AlignHCenter | Qt::AlignTop,
                                  layout.text(QStringLiteral("picture:error")));
            } else {
                QRect spin(0, 0, 24, 24);
                spin.moveCenter(box.center());
                paintSpinner(*painter, spin, kBlue);
            }
        }
        painter->restore();
    }
    if (layout.contains(QStringLiteral("pinned"))) {
        const QRect pinned = layout.rect(QStringLiteral("pinned"));
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(0xFF, 0xE4, 0xEC));
        painter->drawRoundedRect(pinned.adjusted(0, 1, 0, -1), 3, 3);
        painter->setFont(sizedFont(base, 10));
        painter->setPen(kBlue);
        painter->drawText(pinned, Qt::AlignCenter, layout.text(QStringLiteral("pinned")));
    }
    painter->setFont(sizedFont(base, 12));
    painter->setPen(kGrey);
    const QRect info = layout.rect(QStringLiteral("info"));
    // Eliding from the left drops the time first and keeps the reply word at the end readable.
    painter->drawText(
        info, Qt::AlignRight | Qt::AlignVCenter,
        painter->fontMetrics().elidedText(layout.text(QStringLiteral("info")), Qt::ElideLeft, info.width()));
    if (layout.contains(QStringLiteral("like"))) {
        const QRect like = layout.rect(QStringLiteral("like"));
        // Without a callback the progress is -1. Only values from 0 up to but not including 1
        // animate, so a finished animation at 1.0 falls through to the still heart.
        const qreal progress = m_likeProgress ? m_likeProgress(c->id.value_or(0)) : -1.0;
        if (progress >= 0.0 && progress < 1.0) {
            // A running like animation: the heart swells and settles back around its centre; the count
            // stays where it is.
            const qreal scale = 1.0 + 0.35 * std::sin(progress * M_PI);
            // Scaling works from the painter's origin, so the origin is moved to the heart's
            // centre and back; otherwise the heart would drift across the row as it grows. At
            // progress 0.5 the sine is 1 and the heart is 1.35 times its size, while at 0 it has
            // its normal size.
            const QPointF centre = QRectF(LikeButtonPainter::heartRect(like)).center();
            painter->save();
            painter->translate(centre);
            painter->scale(scale, scale);
            painter->translate(-centre);
            LikeButtonPainter::paintHeart(*painter,
                                          QRectF(LikeButtonPainter::heartRect(like)).adjusted(2, 2, -2, -2),
                                          c->isLike == 1, text);
            // The scale ends here, before the count is drawn, so the number keeps its size and
            // place.
            painter->restore();
            painter->setFont(LikeButtonPainter::countFont(painter->font()));
            painter->setPen(kGrey);
            painter->drawText(LikeButtonPainter::countRect(like), Qt::AlignHCenter | Qt::AlignTop,
                              LikeButtonPainter::countText(c->likes));
        } else {
            LikeButtonPainter::paint(*painter, like, c->isLike == 1, c->likes, text, kGrey);
        }
    }
    painter->restore();
}
