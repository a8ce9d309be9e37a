/*
 * Computes and paints one conversation row. layoutRow turns the record into named rectangles with
 * their texts, and paintRow looks the same names up again, so a region renamed in one must be
 * renamed in the other. A reveal fraction per cache key, set from outside, shifts the content left
 * and lets three action regions follow from the right. Row height and line heights both derive
 * from the font offset and have to grow together.
 */
#include "app/views/message/session_row_delegate.h"

#include <QFile>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>

#include "app/styles/emoji_text.h"
#include "app/styles/f_style.h"
#include "app/styles/font_scale.h"
#include "app/views/chat/message_ext.h"
#include "app/views/contact/friend_vm.h"
#include "app/views/contact/widget/row_avatar_cache.h"
#include "app/views/message/session_filter_model.h"
#include "l10n/s.h"

// Q_INIT_RESOURCE may not be used inside a namespace, so this sits at global scope ahead of the
// anonymous one. Calling it more than once does no harm.
static void initSessionIcons()
{
    Q_INIT_RESOURCE(session_icons);
}

namespace {

constexpr int kRowPadding = 14;
constexpr int kTextGap = 10;
constexpr int kTimeSlot = 66;
constexpr int kBadgeSide = 18;
constexpr int kDotSide = 9;
constexpr int kMuteSide = 16;
constexpr int kMuteBadgeGap = 4;
constexpr int kMuteGlyph = 0xE699;

QFont titleFont(const QFont &base)
{
    QFont f = base;
    f.setPixelSize(int(std::lround(FStyle::fontSize15())));
    f.setWeight(QFont::DemiBold);
    return f;
}

QFont smallFont(const QFont &base, double size)
{
    QFont f = base;
    f.setPixelSize(int(std::lround(size)));
    f.setWeight(QFont::Normal);
    return f;
}

// Blends per channel and returns an opaque colour: share 0 gives a, 1 gives b, and white with
// black at 0.045 gives 0.955 in each channel.
QColor mix(const QColor &a, const QColor &b, double share)
{
    return QColor::fromRgbF(float(a.redF() * (1 - share) + b.redF() * share),
                            float(a.greenF() * (1 - share) + b.greenF() * share),
                            float(a.blueF() * (1 - share) + b.blueF() * share));
}

const QColor kMarkerRed(0xF5, 0x3F, 0x3F);
const QColor kMuteGrey(0x99, 0x99, 0x99);

struct ActionLook {
    QString region;
    QColor fill;
};

} // namespace

SessionRowDelegate::SessionRowDelegate(QObject *parent)
    : RowDelegate(parent), m_avatars(new RowAvatarCache(kAvatarSide * 2, this))
{
    initSessionIcons();
    setUniformRowHeight(rowHeightForOffset());
    connect(m_avatars, &RowAvatarCache::loaded, this, &SessionRowDelegate::avatarsChanged);
}

SessionRowDelegate::~SessionRowDelegate() = default;

// Two text lines each grow by the rounded offset, so the row grows by twice that: 2.4 rounds to 2
// and adds 4. Negative offsets add nothing. layoutRow repeats this rounding as grow, and the two
// have to agree.
int SessionRowDelegate::rowHeightForOffset()
{
    return kRowHeight + 2 * std::max(0, int(std::lround(FStyle::fontOffset())));
}

bool SessionRowDelegate::event(QEvent *event)
{
    if (event->type() == font_scale::changeEventType()) {
        setUniformRowHeight(rowHeightForOffset());
        return true;
    }
    return RowDelegate::event(event);
}

// A fraction clamped to 0 is removed rather than stored, so revealedKeys lists just the rows that
// are at least partly open.
void SessionRowDelegate::setReveal(const QString &cacheKey, double fraction)
{
    fraction = std::clamp(fraction, 0.0, 1.0);
    if (fraction <= 0.0)
        m_reveal.remove(cacheKey);
    else
        m_reveal.insert(cacheKey, fraction);
}

// Forgets the rows not in the set, so a conversation dropped here comes back closed. erase already
// yields the next entry, so the iterator is advanced in the other branch alone.
void SessionRowDelegate::retainReveals(const QSet<QString> &cacheKeys)
{
    for (auto it = m_reveal.begin(); it != m_reveal.end();) {
        if (cacheKeys.contains(it.key()))
            ++it;
        else
            it = m_reveal.erase(it);
    }
}

QStringList SessionRowDelegate::revealedKeys() const
{
    QStringList keys = m_reveal.keys();
    keys.sort();
    return keys;
}

// The fixed id wins over any stored name, then a friend's remark name for chat type 0, then the
// record's nickname, or an empty title if there is none. A record with no chat type skips the
// friend lookup.
QString SessionRowDelegate::rowTitle(const SessionEntity &record)
{
    const QString id = record.idText();
    if (id == QLatin1String("10011"))
        return S::current()->chat_safety_academy();
    if (record.chatType && *record.chatType == 0) {
        if (const auto friendName = FriendVm::instance().getFriendRemarkName(id))
            return *friendName;
    }
    return record.nickName.value_or(QString());
}

QString SessionRowDelegate::systemAvatarAsset(const QString &id)
{
    if (id == QLatin1String("10000"))
        return QStringLiteral(":/assets/images/message/img_xttz.svg");
    if (id == QLatin1String("10001"))
        return QStringLiteral(":/assets/images/message/img_zxkf.svg");
    if (id == QLatin1String("10002"))
        return QStringLiteral(":/assets/images/message/img_zftz.svg");
    if (id == QLatin1String("10011"))
        return QStringLiteral(":/assets/images/message/img_safety_academy.svg");
    return {};
}

// paintRow chooses how to draw by this prefix: a colon for a bundled asset, user: for chat type 0,
// group: for the rest, including records with no chat type.
QString SessionRowDelegate::avatarSource(const SessionEntity &record)
{
    const QString id = record.idText();
    const QString asset = systemAvatarAsset(id);
    if (!asset.isEmpty())
        return asset;
    if (record.chatType && *record.chatType == 0)
        return QStringLiteral("user:") + id;
    return QStringLiteral("group:") + id;
}

QImage SessionRowDelegate::systemAvatar(const QString &id, int side)
{
    initSessionIcons();
    const QString asset = systemAvatarAsset(id);
    if (asset.isEmpty() || side <= 0)
        return {};
    // Kept for the life of the process, one image per asset and pixel side, so screens of
    // different scale don't share a blurred one. There is no lock, so calls belong on one thread.
    static QHash<QString, QImage> drawn;
    const QString key = asset + QLatin1Char('@') + QString::number(side);
    if (const auto it = drawn.constFind(key); it != drawn.constEnd())
        return *it;
    QSvgRenderer renderer(asset);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels. If the asset can't be read, the transparent image is
    // still stored and returned from then on.
    image.fill(Qt::transparent);
    if (renderer.isValid()) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, side, side));
    }
    drawn.insert(key, image);
    return image;
}

// Names what a press will do, not the present state: "0" offers putting the row on top, any other
// value offers undoing it.
QString SessionRowDelegate::topLabel(const SessionEntity &record)
{
    const S &s = *S::current();
    return record.topping == QStringLiteral("0") ? s.session_show_dialog_top()
                                                 : s.session_show_dialog_cancel_top();
}

std::optional<SessionEntity> SessionRowDelegate::recordAt(const QModelIndex &index) const
{
    const QVariant value = index.data(SessionFilterModel::SessionRole);
    if (!value.canConvert<SessionEntity>())
        return std::nullopt;
    return value.value<SessionEntity>();
}

RowLayout SessionRowDelegate::layoutRow(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    RowLayout layout;
    const std::optional<SessionEntity> found = recordAt(index);
    if (!found)
        return layout;
    const SessionEntity &record = *found;
    const S &s = *S::current();
    const QRect row = option.rect;
    // Same share as the view's actionsWidth, so the content follows the pointer one to one. With
    // actions 180 wide and a fraction of 0.5, shift is 90.
    const int actionsWidth = int(std::lround(row.width() * kActionsShare));
    const int shift = int(std::lround(reveal(record.cacheKey()) * actionsWidth));
    const int left = row.left() - shift;
    const int right = row.right() - shift;

    const int avatarTop = row.top() + (row.height() - kAvatarSide) / 2;
    layout.add(QStringLiteral("avatar"), QRect(left + kRowPadding, avatarTop, kAvatarSide, kAvatarSide),
               avatarSource(record));

    const int textLeft = left + kRowPadding + kAvatarSide + kTextGap;
    const int textRight = right - kRowPadding;
    // Each line grows with the font offset (the row by twice that, rowHeightForOffset).
    const int grow = std::max(0, int(std::lround(FStyle::fontOffset())));
    const int lineOneTop = row.top() + 12;
    const int lineOneHeight = 22 + grow;
    // The time takes the room its text needs at the size in force (at least kTimeSlot); the title gives way,
    // down to a third of the line.
    const QString timeText = record.timeText.value_or(QString());
    const int timeNeeds =
        int(std::ceil(EmojiText::horizontalAdvance(smallFont(option.font, FStyle::fontSize12()), timeText))) +
        2;
    // On a 240-pixel line the cap is 160: a time needing 40 gets the minimum 66, one needing 90
    // gets 90, one needing 200 gets 160. Below 99 pixels the minimum outweighs the cap.
    const int timeSlot = std::max(kTimeSlot, std::min(timeNeeds, (textRight - textLeft + 1) * 2 / 3));
    const QRect timeRect(textRight - timeSlot + 1, lineOneTop, timeSlot, lineOneHeight);
    layout.add(QStringLiteral("title"),
               QRect(textLeft, lineOneTop, std::max(0, timeRect.left() - 8 - textLeft), lineOneHeight),
               rowTitle(record));
    layout.add(QStringLiteral("time"), timeRect, timeText);

    // Second line: markers and preview from the left, mute glyph and badge at the right end.
    const int lineTwoTop = row.top() + 38 + grow;
    const int lineTwoHeight = 20 + grow;
    // endLeft is the first pixel past the free space and moves left as items are placed.
    // QRect::right() is the last pixel inside, hence the + 1. From 300, a muted unread row puts
    // the dot at 291, the glyph at 271 and ends the preview at 265.
    int endLeft = textRight + 1;
    const std::int64_t unread = record.unreadEntries.value_or(0);
    const bool muted = record.nodisturb == 1;
    if (unread != 0) {
        const int side = muted ? kDotSide : kBadgeSide;
        const QRect badge(endLeft - side, lineTwoTop + (lineTwoHeight - side) / 2, side, side);
        // A muted row gets a bare dot, others a number. The count is capped at 1000 before it
        // narrows to int, since a large 64-bit value would not fit.
        if (muted)
            layout.add(QStringLiteral("dot"), badge);
        else
            layout.add(QStringLiteral("badge"), badge,
                       FStyle::badgeText(int(std::min<std::int64_t>(unread, 1000))));
        endLeft = badge.left() - kMuteBadgeGap;
    }
    if (muted) {
        const QRect mute(endLeft - kMuteSide, lineTwoTop + (lineTwoHeight - kMuteSide) / 2, kMuteSide,
                         kMuteSide);
        layout.add(QStringLiteral("mute"), mute);
        endLeft = mute.left();
    }
    const int previewRight = endLeft - 6;
    int x = textLeft;
    const QFontMetrics small(smallFont(option.font, FStyle::fontSize13()));
    // Each marker takes its width from the front of the preview's space. Once x reaches
    // previewRight, further ones get width 0 and paintRow passes over them.
    auto addMarker = [&](const QString &name, const QString &text) {
        const int width = std::min(small.horizontalAdvance(text) + 2, std::max(0, previewRight - x));
        layout.add(name, QRect(x, lineTwoTop, width, lineTwoHeight), text);
        x += width;
    };
    if (record.at == 1 || record.at == 2)
        addMarker(QStringLiteral("mention"), s.general_group_at());
    if (record.joinVerifyCount.value_or(0) >= 1)
        addMarker(QStringLiteral("join"), s.general_apply_group(QString::number(*record.joinVerifyCount)));
    layout.add(QStringLiteral("preview"), QRect(x, lineTwoTop, std::max(0, previewRight - x), lineTwoHeight),
               MessageExt::sessionContent(record.chatType, record.msgType.value_or(0), record.message,
                                          record.lastNickName, record.lastUid));

    if (shift > 0) {
        // The actions follow the content's right edge in from the right.
        const QString labels[] = {topLabel(record), s.session_show_dialog_no_display(),
                                  s.session_show_dialog_delete()};
        const QString names[] = {topAction(), hideAction(), deleteAction()};
        int actionLeft = right + 1;
        for (int i = 0; i < 3; ++i) {
            // Edges come from the running total, not a rounded third: 200 splits at 66, 133 and
            // 200, leaving no gap and no lost pixel. While the row is partly open, the last action
            // runs past its right edge.
            const int edge = row.right() + 1 - shift + (actionsWidth * (i + 1)) / 3;
            layout.add(names[i], QRect(actionLeft, row.top(), edge - actionLeft, row.height()), labels[i]);
            actionLeft = edge;
        }
    }
    return layout;
}

void SessionRowDelegate::paintRow(QPainter *painter, const QStyleOptionViewItem &option,
                                  const QModelIndex &index, const RowLayout &layout) const
{
    const std::optional<SessionEntity> found = recordAt(index);
    if (!found)
        return;
    const SessionEntity &record = *found;
    const QRect row = option.rect;
    // Shifted content starts left of the row and half-open actions end right of it; the clip keeps
    // both from being painted outside.
    painter->setClipRect(row);
    painter->setRenderHint(QPainter::Antialiasing);

    const QPalette &palette = option.palette;
    const QColor base = palette.color(QPalette::Base);
    const QColor text = palette.color(QPalette::Text);
    QColor background = base;
    // Selection outranks the pinned tint. The empty check stops a record with no key from matching
    // when nothing is selected.
    if (record.cacheKey() == m_selectedKey && !m_selectedKey.isEmpty())
        background = mix(base, palette.color(QPalette::Highlight), 0.18);
    else if (record.isPinned())
        background = mix(base, text, 0.045);
    painter->fillRect(row, background);

    // Avatar.
    const QRect avatar = layout.rect(QStringLiteral("avatar"));
    const QString source = layout.text(QStringLiteral("avatar"));
    if (source.startsWith(QLatin1Char(':'))) {
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const QImage image = systemAvatar(record.idText(), int(std::ceil(kAvatarSide * dpr)));
        // The rounded clip must not outlive the avatar, or the texts would be cut to it.
        // IntersectClip keeps the row clip in force.
        painter->save();
        QPainterPath clip;
        clip.addRoundedRect(QRectF(avatar), 6, 6);
        painter->setClipPath(clip, Qt::IntersectClip);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(avatar, image);
        painter->restore();
    } else if (source.startsWith(QLatin1String("user:"))) {
        m_avatars->paintUser(*painter, avatar, record.idText());
    } else {
        m_avatars->paintGroup(*painter, avatar, record.idText());
    }

    const int flags = Qt::AlignVCenter | Qt::TextSingleLine;
    auto drawElided = [&](const QString &name, const QFont &font, const QColor &color, int align) {
        const QRect rect = layout.rect(name);
        const QString value = layout.text(name);
        if (value.isEmpty() || rect.width() <= 0)
            return;
        painter->setFont(font);
        painter->setPen(color);
        EmojiText::draw(*painter, rect, flags | align,
                        EmojiText::elidedText(font, value, Qt::ElideRight, rect.width()));
    };
    const QColor secondary = mix(base, text, 0.5);
    // The sizes used for the time and the markers must match those layoutRow measured with, or
    // texts that fit there would be elided here.
    drawElided(QStringLiteral("title"), titleFont(option.font), text, Qt::AlignLeft);
    drawElided(QStringLiteral("time"), smallFont(option.font, FStyle::fontSize12()), secondary,
               Qt::AlignRight);
    const QFont small = smallFont(option.font, FStyle::fontSize13());
    drawElided(QStringLiteral("mention"), small, kMarkerRed, Qt::AlignLeft);
    drawElided(QStringLiteral("join"), small, kMarkerRed, Qt::AlignLeft);
    drawElided(QStringLiteral("preview"), small, secondary, Qt::AlignLeft);

    if (layout.contains(QStringLiteral("mute"))) {
        const QRect mute = layout.rect(QStringLiteral("mute"));
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(mute, FStyle::iconfontPixmap(kMuteGlyph, kMuteSide, kMuteGrey, dpr));
    }
    // layoutRow adds one of the two at most. A dot has no text, so it stops after the circle.
    for (const QString &name : {QStringLiteral("badge"), QStringLiteral("dot")}) {
        if (!layout.contains(name))
            continue;
        const QRect badge = layout.rect(name);
        painter->setPen(Qt::NoPen);
        painter->setBrush(FStyle::badgeColor());
        painter->drawEllipse(badge);
        const QString count = layout.text(name);
        if (!count.isEmpty()) {
            QFont f = option.font;
            f.setPixelSize(10); // the badge keeps its size whatever the font-size offset
            painter->setFont(f);
            painter->setPen(Qt::white);
            painter->drawText(badge, Qt::AlignCenter, count);
        }
    }

    const ActionLook actions[] = {{topAction(), QColor(0x3D, 0x7B, 0xF7)},
                                  {hideAction(), QColor(0xF5, 0xA6, 0x23)},
                                  {deleteAction(), QColor(0xF5, 0x3F, 0x3F)}};
    const QFont actionFont = smallFont(option.font, FStyle::fontSize14());
    for (const ActionLook &action : actions) {
        if (!layout.contains(action.region))
            continue;
        const QRect rect = layout.rect(action.region);
        painter->fillRect(rect, action.fill);
        painter->setFont(actionFont);
        painter->setPen(Qt::white);
        // Eliding to 4 pixels less than the action leaves about 2 clear at either side of the
        // centred label.
        painter->drawText(
            rect, Qt::AlignCenter | Qt::TextSingleLine,
            QFontMetrics(actionFont)
                .elidedText(layout.text(action.region), Qt::ElideRight, std::max(0, rect.width() - 4)));
    }
}
