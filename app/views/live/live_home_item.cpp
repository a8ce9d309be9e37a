/*
 * Holds the flat model of live rooms and the delegate that draws each room as a card. For a row,
 * rowHeight reserves the space, layoutRow places named regions with their texts, and paintRow
 * draws from those regions without looking at the record again. The three share the title
 * wrapping, fonts and gaps, so a change to one has to be made in the others. Pictures come from
 * two caches whose loaded signals are passed on as picturesArrived, and a click on a region starts
 * entering the room.
 */
#include "app/views/live/live_home_item.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QTextLayout>
#include <QWidget>

#include <cmath>
#include <map>
#include <memory>

#include "app/components/list/paged_record_model.h"
#include "app/utils/detached_task.h"
#include "app/utils/oss_image_util.h"
#include "app/utils/utils.h"
#include "app/views/contact/widget/row_avatar_cache.h"
#include "app/views/live/live_entry.h"
#include "l10n/s.h"

namespace live_home_item {

namespace {

constexpr int kTitleLines = 2;
constexpr int kTitlePixelSize = 15;
constexpr int kSmallPixelSize = 12;
constexpr int kBadgeHeight = 20;
constexpr int kGap = 8;

// Measuring and painting both build their fonts here; a font made differently in one place would
// no longer fit the boxes computed in the other.
QFont pixelFont(int size, bool bold = false)
{
    QFont font;
    font.setPixelSize(size);
    font.setBold(bold);
    return font;
}

// The two pictures of every card, parsed once.
void paintSvg(QPainter &painter, const char *asset, const QRectF &box)
{
    // Owned by the map, so they go with it at exit.
    static std::map<QString, std::unique_ptr<QSvgRenderer>> renderers;
    const QString name = QString::fromLatin1(asset);
    // For a new name operator[] inserts an empty pointer, and the reference lets the renderer be
    // stored in that same slot.
    std::unique_ptr<QSvgRenderer> &renderer = renderers[name];
    if (!renderer)
        renderer = std::make_unique<QSvgRenderer>(QStringLiteral(":/assets/dynamics/%1.svg").arg(name));
    renderer->render(&painter, box);
}

// The title in at most two lines, the second elided.
QStringList titleLines(const QString &title, int width)
{
    QStringList lines;
    const QFont font = pixelFont(kTitlePixelSize, true);
    QTextLayout layout(title, font);
    layout.beginLayout();
    while (lines.size() < kTitleLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width decides where the line breaks, so it has to be set before the line's start and
        // length are read.
        line.setLineWidth(width);
        const QString text = title.mid(line.textStart(), line.textLength());
        // The last permitted line is elided from its start to the end of the title, not just over
        // its wrapped part. With 50 characters and 20 to a line, the second line covers 20 to 39,
        // and since 40 is less than 50 the text from 20 on is elided.
        if (lines.size() == kTitleLines - 1 && line.textStart() + line.textLength() < title.size())
            lines << QFontMetrics(font).elidedText(title.mid(line.textStart()), Qt::ElideRight, width);
        else
            lines << text.trimmed();
    }
    layout.endLayout();
    return lines;
}

} // namespace

} // namespace live_home_item

using namespace live_home_item;

// The reset tells views to drop their indexes. Pointers handed out earlier by recordAt are dead
// after this call.
void LiveHomeListModel::setRecords(std::vector<live::LiveHomeListDetailEntity> records)
{
    beginResetModel();
    m_records = std::move(records);
    endResetModel();
}

const live::LiveHomeListDetailEntity *LiveHomeListModel::recordAt(const QModelIndex &index)
{
    // The cast gives null for an index of another model and for an invalid index, which has no
    // model; LiveHomeItem relies on this to try its second kind of model.
    const auto *model = qobject_cast<const LiveHomeListModel *>(index.model());
    if (!model || index.row() < 0 || index.row() >= int(model->m_records.size()))
        return nullptr;
    return &model->m_records[std::size_t(index.row())];
}

int LiveHomeListModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a row of this flat list, and rows have no children.
    return parent.isValid() ? 0 : int(m_records.size());
}

QVariant LiveHomeListModel::data(const QModelIndex &index, int role) const
{
    const live::LiveHomeListDetailEntity *record = recordAt(index);
    // Only the title is offered through a role; the delegate gets the rest of the record through
    // recordAt.
    if (!record || role != Qt::DisplayRole)
        return QVariant();
    return record->liveRoomTitle.value_or(QString());
}

LiveHomeItem::LiveHomeItem(QWidget *context)
    : RowDelegate(context), m_context(context), m_avatars(new RowAvatarCache(kAvatar * 2, this))
{
    connect(m_avatars, &RowAvatarCache::loaded, this, &LiveHomeItem::picturesArrived);
    // The region's name is ignored, so each region acts alike. The record is copied into the
    // coroutine, which makes it harmless if the model is reset while the room is being entered.
    connect(this, &RowDelegate::regionClicked, this, [this](const QModelIndex &index, const QString &) {
        const live::LiveHomeListDetailEntity *record = recordAt(index);
        if (record && m_context)
            startDetached(live_entry::enter(m_context, *record), "LiveHomeItem: enter the room");
    });
}

const live::LiveHomeListDetailEntity *LiveHomeItem::recordAt(const QModelIndex &index)
{
    if (const live::LiveHomeListDetailEntity *record = LiveHomeListModel::recordAt(index))
        return record;
    return PagedRecordModel<live::LiveHomeListDetailEntity>::recordAt(index);
}

QString LiveHomeItem::coverUrl(const live::LiveHomeListDetailEntity &record)
{
    return OssImageUtil::convertUrl(record.liveCoverUrl.value_or(QString()));
}

RowAvatarCache *LiveHomeItem::coversFor(int physicalWidth) const
{
    // Covers are decoded at the card's width in physical pixels; a new width starts a cache of its own.
    if (!m_covers || m_coverWidth != physicalWidth) {
        // The pictures of the old width go with the cache, and a pointer obtained earlier from
        // covers() becomes invalid. Cards of different widths drawn in turn by one delegate would
        // rebuild the cache at each change.
        delete m_covers;
        // The method is const because layout and painting call it, but the new cache needs a
        // non-const object as parent and signal target.
        auto *self = const_cast<LiveHomeItem *>(this);
        m_covers = new RowAvatarCache(QSize(physicalWidth, 0), self);
        m_coverWidth = physicalWidth;
        connect(m_covers, &RowAvatarCache::loaded, self, &LiveHomeItem::picturesArrived);
    }
    return m_covers;
}

int LiveHomeItem::rowHeight(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const live::LiveHomeListDetailEntity *record = recordAt(index);
    if (!record)
        return defaultRowHeight;
    // This has to equal the title width in layoutRow, otherwise the number of lines, and with it
    // the height, would differ from what is painted.
    const int width = option.rect.width() - 2 * kPadding;
    const int lines = int(titleLines(record->liveRoomTitle.value_or(QString()), std::max(width, 1)).size());
    // Adds up the same bands that layoutRow stacks. With a line pitch of 20 and two title lines:
    // 250 + 8 + 40 + 8 + 28 + 8 = 342.
    return kCoverHeight + kGap + lines * QFontMetrics(pixelFont(kTitlePixelSize, true)).lineSpacing() + kGap +
           kAvatar + kGap;
}

RowLayout LiveHomeItem::layoutRow(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    RowLayout l;
    const live::LiveHomeListDetailEntity *record = recordAt(index);
    if (!record)
        return l;
    const QRect r = option.rect;
    const qreal dpr = option.widget ? option.widget->devicePixelRatioF() : 1.0;
    const QString cover = coverUrl(*record);
    const QRect coverBox(r.left(), r.top(), r.width(), kCoverHeight);
    l.add(QStringLiteral("cover"), coverBox, cover);
    // paintRow computes the width with the same rounding (300 at a ratio of 1.5 is 450); a
    // different result there would discard the cache between layout and painting.
    RowAvatarCache *covers = coversFor(int(std::lround(r.width() * dpr)));
    // The presence of this region is what makes paintRow draw the error picture. A cover that is
    // merely still loading gets no such region and stays blank.
    if (cover.isEmpty() || covers->failed(cover))
        l.add(QStringLiteral("cover.error"), coverBox, S::current()->dynamics_image_load_fail());
    const QFont small = pixelFont(kSmallPixelSize);
    const QString living = S::current()->live_home_living();
    // The badge height doubles as the room for the icon on the left. A text 36 wide gives 20 + 36
    // + 8 = 64; painting takes off 20 on the left and 4 on the right, leaving 40 for the text.
    const int badgeWidth = kBadgeHeight + QFontMetrics(small).horizontalAdvance(living) + 8;
    // QRect::right() is the last pixel inside, hence the + 1. For a cover from 0 to 299 and a
    // badge 64 wide, the left edge is 299 - 8 - 64 + 1 = 228, which leaves 8 free pixels at the
    // right.
    l.add(QStringLiteral("badge"),
          QRect(coverBox.right() - kGap - badgeWidth + 1, coverBox.top() + kGap, badgeWidth, kBadgeHeight),
          living);

    const int left = r.left() + kPadding;
    const int width = r.width() - 2 * kPadding;
    const QStringList lines = titleLines(record->liveRoomTitle.value_or(QString()), std::max(width, 1));
    const int lineHeight = QFontMetrics(pixelFont(kTitlePixelSize, true)).lineSpacing();
    // bottom() is likewise the last row inside: a cover at 0 ends at 249, so the title starts at
    // 258.
    const int titleTop = coverBox.bottom() + 1 + kGap;
    // The wrapped lines travel joined by line feeds, and paintRow splits them again instead of
    // wrapping anew.
    l.add(QStringLiteral("title"), QRect(left, titleTop, width, int(lines.size()) * lineHeight),
          lines.join(QLatin1Char('\n')));

    const int rowTop = titleTop + int(lines.size()) * lineHeight + kGap;
    // The text of this region is the streamer's id, which paintRow hands to the avatar cache; it
    // is not meant for display.
    l.add(QStringLiteral("avatar"), QRect(left, rowTop, kAvatar, kAvatar), record->liveUserId);
    const QString count = QString::number(record->liveUserCount.value_or(0));
    const int countWidth = QFontMetrics(small).horizontalAdvance(count);
    l.add(QStringLiteral("count"), QRect(left + width - countWidth, rowTop, countWidth, kAvatar), count);
    const int nameLeft = left + kAvatar + kGap;
    // The nickname gets what the count leaves over. On a card 300 wide at 0 with a count 20 wide,
    // the count starts at 270 and the name at 46, so the name is 10 + 280 - 20 - 8 - 46 = 216 wide
    // and ends 8 before the count.
    l.add(QStringLiteral("nickname"),
          QRect(nameLeft, rowTop, left + width - countWidth - kGap - nameLeft, kAvatar),
          Utils::truncateText(record->nickname.value_or(QString()), 8));
    return l;
}

void LiveHomeItem::paintRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &,
                            const RowLayout &layout) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect cover = layout.rect(QStringLiteral("cover"));
    const QString coverAddress = layout.text(QStringLiteral("cover"));
    const qreal dpr = option.widget ? option.widget->devicePixelRatioF() : 1.0;
    RowAvatarCache *covers = coversFor(int(std::lround(option.rect.width() * dpr)));
    if (layout.contains(QStringLiteral("cover.error"))) {
        // The page's background under the failure, so the box follows the theme like the rest of the card.
        painter->fillRect(cover, option.palette.color(QPalette::AlternateBase));
        // The error picture: a framed landscape, struck through.
        const QRectF icon(cover.center().x() - 16, cover.center().y() - 26, 32, 26);
        painter->setPen(QPen(QColor(0xB0, 0xB0, 0xB0), 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(icon, 3, 3);
        painter->drawLine(icon.bottomLeft() + QPointF(4, -4), icon.center() + QPointF(0, 2));
        painter->drawLine(icon.center() + QPointF(0, 2), icon.bottomRight() + QPointF(-4, -4));
        painter->drawLine(icon.topLeft(), icon.bottomRight());
        painter->setFont(pixelFont(kSmallPixelSize));
        painter->setPen(option.palette.color(QPalette::PlaceholderText));
        painter->drawText(QRect(cover.left(), cover.center().y() + 6, cover.width(), 20), Qt::AlignCenter,
                          layout.text(QStringLiteral("cover.error")));
    } else {
        const QImage picture = covers->picture(coverAddress);
        if (!picture.isNull()) {
            // Cropped to fill: the middle of the picture at the cover's aspect.
            const QSizeF target = QSizeF(cover.size()).scaled(picture.size(), Qt::KeepAspectRatio);
            // For a 300 by 250 cover and a 600 by 800 picture, the target is 600 by 500, so the
            // source starts at x 0 and y (800 - 500) / 2 = 150.
            const QRectF source((picture.width() - target.width()) / 2,
                                (picture.height() - target.height()) / 2, target.width(), target.height());
            painter->drawImage(QRectF(cover), picture, source);
        }
    }

    const QRect badge = layout.rect(QStringLiteral("badge"));
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(0, 0, 0, 110));
    painter->drawRoundedRect(badge, kBadgeHeight / 2.0, kBadgeHeight / 2.0);
    paintSvg(*painter, "icon_home_living", QRectF(badge.left() + 4, badge.top() + 3, 14, 14));
    painter->setPen(Qt::white);
    painter->setFont(pixelFont(kSmallPixelSize));
    painter->drawText(badge.adjusted(kBadgeHeight, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft,
                      layout.text(QStringLiteral("badge")));

    const QColor text = option.palette.color(QPalette::Text);
    painter->setPen(text);
    // One line at a time at the card's own line pitch (a fallback font for CJK would space them wider).
    const QFont titleFont = pixelFont(kTitlePixelSize, true);
    painter->setFont(titleFont);
    const QRect title = layout.rect(QStringLiteral("title"));
    const int pitch = QFontMetrics(titleFont).lineSpacing();
    const QStringList titleRows = layout.text(QStringLiteral("title")).split(QLatin1Char('\n'));
    for (int i = 0; i < int(titleRows.size()); ++i)
        painter->drawText(QRect(title.left(), title.top() + i * pitch, title.width(), pitch),
                          Qt::AlignLeft | Qt::AlignVCenter, titleRows[i]);

    const QRect avatar = layout.rect(QStringLiteral("avatar"));
    QPainterPath round;
    round.addEllipse(QRectF(avatar).adjusted(3, 3, -3, -3));
    // This inner save confines the round clip to the avatar; without the restore the picture over
    // it, the nickname and the count would be cut off by the circle.
    painter->save();
    painter->setClipPath(round);
    m_avatars->paintUser(*painter, avatar.adjusted(3, 3, -3, -3), layout.text(QStringLiteral("avatar")));
    painter->restore();
    // Painted after the avatar and over the full 28 pixel box, while the avatar fills only the
    // inner 22, so this picture lies on top as its frame.
    paintSvg(*painter, "icon_living_k", QRectF(avatar));

    painter->setFont(pixelFont(kSmallPixelSize));
    painter->setPen(text);
    painter->drawText(layout.rect(QStringLiteral("nickname")), Qt::AlignVCenter | Qt::AlignLeft,
                      layout.text(QStringLiteral("nickname")));
    painter->setPen(QColor(0x99, 0x99, 0x99));
    painter->drawText(layout.rect(QStringLiteral("count")), Qt::AlignVCenter | Qt::AlignRight,
                      layout.text(QStringLiteral("count")));
    painter->restore();
}
