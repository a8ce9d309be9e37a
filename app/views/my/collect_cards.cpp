/*
 * Turns collected messages into cards in a list: the model keeps row 0 for a header and puts the
 * records after it, and the delegate measures, places and paints them. The geometry comes from
 * layoutRow, which turns a record into named regions. rowHeight runs it on a rectangle at the
 * origin to learn the card's height, and paintRow draws the regions that the layout handed to it
 * contains. A body that can't be read still gets a card, with an empty content area above its
 * footer. Text layouts are cached by width and text, so painting can reuse the layout that gave
 * the height.
 */
#include "app/views/my/collect_cards.h"

#include <QAbstractItemView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "app/theme/theme_manager.h"
#include "app/utils/image_cdn_url.h"
#include "app/utils/other_utils.h"
#include "app/views/chat/entity/chat_json_read.h"
#include "app/views/chat/entity/file_msg_entity.h"
#include "app/views/chat/entity/message_type.h"
#include "app/views/chat/entity/video_msg_entity.h"
#include "app/views/chat/rows/chat_row_painter.h"
#include "app/views/chat/rows/group_zone.h"
#include "app/views/chat/widget/rich_text_util.h"
#include "app/views/contact/widget/row_avatar_cache.h"

namespace {

// The margin lies outside the card and the padding inside it, so a row 400 wide leaves 400 - 2 *
// (12 + 12) = 352 for the content.
constexpr int kCardMarginX = 12;
constexpr int kCardMarginY = 6;
constexpr int kCardPadding = 12;
constexpr int kCardRadius = 8;
constexpr int kFooterGap = 8;
constexpr int kFooterHeight = 18;
constexpr int kFooterFont = 12;
constexpr int kFileHeight = 64;
constexpr int kFileIcon = 32;
constexpr int kPlayIcon = 36;
// Counts layouts, since each one is inserted at the cache's default cost of 1.
constexpr int kTextLayoutCacheSize = 400;
const QColor kCardGrey(0x99, 0x99, 0x99);
const QColor kFileBlue(0x00, 0x63, 0xFF);

// A video or file body as the chat message carried it; none when the content is no such body.
template <class T> std::optional<T> collectBody(const std::optional<QString> &content)
{
    if (!content)
        return std::nullopt;
    try {
        return T::fromJson(chat_json::parseObject(*content, "collected body"));
    } catch (const std::exception &) {
        // This runs during layout and painting, so a malformed body must not throw into the view;
        // the caller gets nothing and the row falls back to the "empty" region.
        return std::nullopt;
    }
}

QString collectFileSize(const FileMsgEntity &file)
{
    QString length = file.fileLength.value_or(QString()).trimmed();
    bool number = false;
    length.toLongLong(&number);
    return OtherUtils::formatFileSize(number ? length : QStringLiteral("0"));
}

// Sizes are set in pixels because the boxes they are drawn in, such as the 18 pixel footer, have
// fixed pixel heights.
QFont collectFont(const QFont &base, int pixels)
{
    QFont font = base;
    font.setPixelSize(pixels);
    return font;
}

// Fills the box completely, keeping the picture's proportions and cutting off the excess. A 400 x
// 200 image in a 100 x 100 box is scaled to 200 x 100 and centred, which hides 50 on the left and
// on the right. A null image leaves a plain grey box.
void paintCollectPicture(QPainter *painter, const QRectF &box, const QImage &image, qreal radius, bool dark)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(box, radius, radius);
    // Intersecting keeps the clip already set on the painter; replacing it would let the picture
    // paint outside that area.
    painter->setClipPath(clip, Qt::IntersectClip);
    if (image.isNull()) {
        painter->fillRect(box, dark ? QColor(0x3A, 0x3A, 0x3A) : QColor(0xEE, 0xEE, 0xEE));
    } else {
        const QSizeF scaled = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        QRectF target(QPointF(0, 0), scaled);
        target.moveCenter(box.center());
        painter->drawImage(target, image);
    }
    painter->restore();
}

} // namespace

// ---- The model ------------------------------------------------------------------------------------------

void CollectCardModel::setRecords(QList<CollectMessageEntity> records)
{
    // Removes and inserts rows instead of resetting the model, so the header in row 0 and
    // persistent indexes to it survive a reload. Three records occupy rows 1 to 3. Both steps are
    // skipped for an empty list, because a range from 1 to 0 is not valid for the begin calls.
    if (!m_records.isEmpty()) {
        beginRemoveRows(QModelIndex(), 1, int(m_records.size()));
        m_records.clear();
        endRemoveRows();
    }
    if (!records.isEmpty()) {
        beginInsertRows(QModelIndex(), 1, int(records.size()));
        m_records = std::move(records);
        endInsertRows();
    }
}

// Row 1 is record 0. Answers null for the header, an invalid index or an index of another model.
// The pointer goes into m_records, so it must not be kept across setRecords.
const CollectMessageEntity *CollectCardModel::recordAt(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this)
        return nullptr;
    const int position = index.row() - 1;
    return position >= 0 && position < m_records.size() ? &m_records.at(position) : nullptr;
}

// The header counts as a row, so a model without records still has one row; rows have no children.
int CollectCardModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_records.size()) + 1;
}

QVariant CollectCardModel::data(const QModelIndex &index, int role) const
{
    const CollectMessageEntity *record = recordAt(index);
    if (!record)
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return record->content.value_or(QString());
    return {};
}

// ---- The delegate ---------------------------------------------------------------------------------------

CollectCardDelegate::CollectCardDelegate(QObject *parent)
    : RowDelegate(parent), m_pictures(new RowAvatarCache(2 * kImageHeight, this)),
      m_textLayouts(kTextLayoutCacheSize)
{
}

CollectCardDelegate::~CollectCardDelegate() = default;

// The width leads the key because the same text wraps differently at another width; its digits end
// at the first '|', so a '|' inside the text can't make two keys collide.
RichTextLayout CollectCardDelegate::textLayout(const QString &text, int width) const
{
    const QString key = QString::number(width) + QLatin1Char('|') + text;
    if (const RichTextLayout *cached = m_textLayouts.object(key))
        return *cached;
    const RichText rich = RichTextUtil::getRichText(nullptr, text, false);
    auto *layout = new RichTextLayout(rich, std::max(1, width));
    // Copied before the insert, since from then on the cache owns the object and may delete it to
    // make room.
    const RichTextLayout copy = *layout;
    m_textLayouts.insert(key, layout);
    return copy;
}

// An index of another model gives an empty layout and the header a single "header" region. A
// record gives "card" first, then its content regions, then "name" and "time".
RowLayout CollectCardDelegate::layoutRow(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    RowLayout layout;
    const auto *model = qobject_cast<const CollectCardModel *>(index.model());
    if (!model)
        return layout;
    const QRect r = option.rect;
    const CollectMessageEntity *record = model->recordAt(index);
    if (!record) {
        layout.add(QStringLiteral("header"), r);
        return layout;
    }
    const int left = r.left() + kCardMarginX + kCardPadding;
    const int inner = std::max(1, r.width() - 2 * (kCardMarginX + kCardPadding));
    int top = r.top() + kCardMarginY + kCardPadding;

    QRect content;
    switch (record->type) {
    case MessageType::text: {
        const QString text = record->content.value_or(QString());
        const QSizeF size = textLayout(text, inner).size();
        // Rounded up so that a fractional height doesn't cut off the last line.
        content = QRect(left, top, inner, int(std::ceil(size.height())));
        layout.add(QStringLiteral("text"), content, text);
        break;
    }
    case MessageType::image:
        content = QRect(left, top, kImageWidth, kImageHeight);
        layout.add(QStringLiteral("image"), content, record->content.value_or(QString()));
        break;
    case MessageType::video:
        // A body that can't be read adds no region and leaves content null, which the fallback
        // after the switch picks up.
        if (const auto video = collectBody<VideoMsgEntity>(record->content)) {
            content = QRect(left, top, kVideoWidth, kVideoHeight);
            layout.add(QStringLiteral("video"), content, video->videoUrl.value_or(QString()));
            QRect play(0, 0, kPlayIcon, kPlayIcon);
            play.moveCenter(content.center());
            layout.add(QStringLiteral("play"), play);
        }
        break;
    case MessageType::file:
        if (const auto file = collectBody<FileMsgEntity>(record->content)) {
            content = QRect(left, top, std::min(kFileWidth, inner), kFileHeight);
            layout.add(QStringLiteral("file"), content, file->fileUrl.value_or(QString()));
            const QRect icon(content.left() + 12, content.top() + (kFileHeight - kFileIcon) / 2, kFileIcon,
                             kFileIcon);
            layout.add(QStringLiteral("file.icon"), icon);
            // right() is the last pixel inside the rectangle, so adding 11 leaves a gap of 10. In
            // a box 200 wide the icon covers 12 to 43, the text starts at 54 and is 199 - 11 - 54
            // = 134 wide, which leaves 12 free at the right edge.
            const int textLeft = icon.right() + 11;
            const int textWidth = std::max(1, content.right() - 11 - textLeft);
            layout.add(QStringLiteral("file.name"), QRect(textLeft, content.top() + 12, textWidth, 20),
                       file->fileName.value_or(QString()));
            layout.add(QStringLiteral("file.size"), QRect(textLeft, content.top() + 34, textWidth, 18),
                       collectFileSize(*file));
        }
        break;
    default:
        break;
    }
    // Null means that no case set a rectangle. An empty text doesn't count, because its rectangle
    // still has a width.
    if (content.isNull()) {
        content = QRect(left, top, inner, 0);
        layout.add(QStringLiteral("empty"), content);
    }
    // Uses top plus height, as bottom() would be one pixel less.
    top = content.top() + content.height() + kFooterGap;
    const int half = inner / 2;
    layout.add(QStringLiteral("name"), QRect(left, top, half, kFooterHeight),
               record->fromName.value_or(QString()));
    // Takes the odd pixel: 351 is split into 175 for the name and 176 for the time.
    layout.add(QStringLiteral("time"), QRect(left + half, top, inner - half, kFooterHeight),
               record->createTime.value_or(QString()));
    // The height follows from the footer's position and not from the row's own height, which is
    // what lets rowHeight pass a rectangle of height 0.
    const QRect card(r.left() + kCardMarginX, r.top() + kCardMarginY, r.width() - 2 * kCardMarginX,
                     top + kFooterHeight + kCardPadding - (r.top() + kCardMarginY));
    // The card lies under everything else (a point inside a content region belongs to that region).
    RowLayout ordered;
    ordered.add(QStringLiteral("card"), card);
    for (const RowLayout::Region &region : layout.regions())
        ordered.add(region.name, region.rect, region.text);
    return ordered;
}

// The header's height comes from the m_headerHeight callback, or is 0 when none is set. For a card
// it is the content plus 62: a file box of 64 gives a card of 12 + 64 + 8 + 18 + 12 = 114 and a
// row of 126.
int CollectCardDelegate::rowHeight(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const CollectCardModel *>(index.model());
    if (!model)
        return 0;
    if (!model->recordAt(index))
        return m_headerHeight ? m_headerHeight() : 0;
    // Size hints come without a row rectangle: the card takes the viewport's width.
    QStyleOptionViewItem sized = option;
    int width = option.rect.width();
    if (const auto *view = qobject_cast<const QAbstractItemView *>(option.widget))
        width = view->viewport()->width();
    sized.rect = QRect(0, 0, width, 0);
    const RowLayout layout = layoutRow(sized, index);
    return layout.rect(QStringLiteral("card")).height() + 2 * kCardMarginY;
}

void CollectCardDelegate::paintRow(QPainter *painter, const QStyleOptionViewItem &option,
                                   const QModelIndex &index, const RowLayout &layout) const
{
    // The header row has no card region, so nothing is painted for it here.
    if (!layout.contains(QStringLiteral("card")))
        return;
    const AppTheme theme = ThemeManager::currentOrFallbackTheme();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(theme.card);
    painter->drawRoundedRect(layout.rect(QStringLiteral("card")), kCardRadius, kCardRadius);

    const qreal dpr = option.widget ? option.widget->devicePixelRatioF() : 1.0;
    if (layout.contains(QStringLiteral("text"))) {
        const QRect box = layout.rect(QStringLiteral("text"));
        // The box has the width used for measuring, so the lines break where the row height
        // expects them to.
        textLayout(layout.text(QStringLiteral("text")), box.width()).draw(painter, box.topLeft());
    }
    if (layout.contains(QStringLiteral("image"))) {
        const QString url = layout.text(QStringLiteral("image"));
        const QImage image =
            url.isEmpty() ? QImage() : m_pictures->picture(GroupZone::imageAddress(url, kImageWidth, dpr));
        paintCollectPicture(painter, layout.rect(QStringLiteral("image")), image, 6, theme.dark);
    }
    if (layout.contains(QStringLiteral("video"))) {
        const auto *model = qobject_cast<const CollectCardModel *>(index.model());
        const CollectMessageEntity *record = model ? model->recordAt(index) : nullptr;
        // The body is parsed again because the "video" region carries the video's address, not its
        // cover's.
        const auto video = record ? collectBody<VideoMsgEntity>(record->content) : std::nullopt;
        const QString cover = video ? video->videoUrlCover.value_or(QString()) : QString();
        const QImage image = cover.isEmpty() ? QImage() : m_pictures->picture(ImageCdnUrl::resolve(cover));
        const QRect box = layout.rect(QStringLiteral("video"));
        paintCollectPicture(painter, box, image, kVideoRadius, theme.dark);
        // Without a cover, a dark box goes over the grey placeholder so that the white play icon
        // stands out. The pen is still NoPen, as paintCollectPicture restores the painter's state.
        if (image.isNull()) {
            painter->setBrush(QColor(0x22, 0x22, 0x22));
            painter->drawRoundedRect(box, kVideoRadius, kVideoRadius);
        }
        ChatRowPainter::paintIcon(*painter, QStringLiteral("play"), layout.rect(QStringLiteral("play")),
                                  Qt::white);
    }
    if (layout.contains(QStringLiteral("file"))) {
        const QRect box = layout.rect(QStringLiteral("file"));
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(theme.dark ? QColor(0x44, 0x44, 0x44) : QColor(0xE0, 0xE0, 0xE0), 1));
        // A pen of width 1 is centred on its path, so the half pixel inset keeps the border inside
        // the box and on whole pixels.
        painter->drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        QImage icon(QStringLiteral(":/") + QString::fromLatin1(kFileIconAsset));
        if (icon.isNull())
            ChatRowPainter::paintIcon(*painter, QStringLiteral("file"),
                                      layout.rect(QStringLiteral("file.icon")), kFileBlue);
        else
            painter->drawImage(layout.rect(QStringLiteral("file.icon")), icon);
        const QFont nameFont = collectFont(option.font, 14);
        const QRect name = layout.rect(QStringLiteral("file.name"));
        painter->setFont(nameFont);
        painter->setPen(theme.onSurface);
        // Eliding in the middle keeps the file extension visible.
        painter->drawText(name, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(nameFont).elidedText(layout.text(QStringLiteral("file.name")),
                                                            Qt::ElideMiddle, name.width()));
        painter->setFont(collectFont(option.font, kFooterFont));
        painter->setPen(kCardGrey);
        painter->drawText(layout.rect(QStringLiteral("file.size")), Qt::AlignLeft | Qt::AlignVCenter,
                          layout.text(QStringLiteral("file.size")));
    }

    const QFont footer = collectFont(option.font, kFooterFont);
    const QFontMetrics metrics(footer);
    painter->setFont(footer);
    painter->setPen(kCardGrey);
    const QRect name = layout.rect(QStringLiteral("name"));
    painter->drawText(name, Qt::AlignLeft | Qt::AlignVCenter,
                      metrics.elidedText(layout.text(QStringLiteral("name")), Qt::ElideRight, name.width()));
    const QRect time = layout.rect(QStringLiteral("time"));
    // Cut on the left, so a narrow card keeps the end of the time text.
    painter->drawText(time, Qt::AlignRight | Qt::AlignVCenter,
                      metrics.elidedText(layout.text(QStringLiteral("time")), Qt::ElideLeft, time.width()));
    painter->restore();
}

bool CollectCardDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                                      const QStyleOptionViewItem &option, const QModelIndex &index)
{
    // Stored before the base class handles the release, so that whatever this handling triggers
    // can already read the position.
    if (event->type() == QEvent::MouseButtonRelease)
        m_lastRelease = static_cast<QMouseEvent *>(event)->position().toPoint();
    return RowDelegate::editorEvent(event, model, option, index);
}
