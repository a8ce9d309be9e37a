/*
 * Draws a topic as a list card in two steps. layoutRow() turns the record into named rectangles
 * with their texts, and paintRow() draws from those regions alone without reading the record
 * again, so a region's name must be the same in both. The choice between picture and error view is
 * also made in the layout, by adding or leaving out one region. When the picture cache reports a
 * load, the delegate passes it on as picturesChanged.
 */
#include "app/dynamics/widgets/topic_card_delegate.h"

#include <QPainter>
#include <QPainterPath>

#include "app/components/list/paged_record_model.h"
#include "app/dynamics/entity/topic_entity.h"
#include "app/dynamics/widgets/picture_error_view.h"
#include "app/theme/theme_manager.h"
#include "app/utils/image_cdn_url.h"
#include "app/views/contact/widget/drawn_pictures.h"
#include "app/views/contact/widget/row_avatar_cache.h"
#include "l10n/s.h"

namespace {

constexpr int kTopicMark = 16;
constexpr int kTopicLine = 20;

QFont topicCardFont(int pixels, bool bold = false)
{
    QFont font;
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

} // namespace

TopicCardDelegate::TopicCardDelegate(QObject *parent)
    : RowDelegate(parent), m_pictures(new RowAvatarCache(kPicture * 2, this)),
      m_drawn(std::make_unique<DrawnPictures>(4 * 1024 * 1024))
{
    setUniformRowHeight(kHeight);
    connect(m_pictures, &RowAvatarCache::loaded, this, &TopicCardDelegate::picturesChanged);
}

// Defined here because the header only forward-declares DrawnPictures, and the unique_ptr needs
// the complete type to delete it.
TopicCardDelegate::~TopicCardDelegate() = default;

RowLayout TopicCardDelegate::layoutRow(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    RowLayout l;
    const TopicEntity *topic = PagedRecordModel<TopicEntity>::recordAt(index);
    if (!topic)
        return l;
    const QRect r = option.rect;
    // Centres the picture vertically: in a row 84 high, a side of 60 leaves 12 above and 12 below.
    const QRect picture(r.left() + kPadding, r.top() + (r.height() - kPicture) / 2, kPicture, kPicture);
    const QString address = ImageCdnUrl::resolve(topic->imgText());
    l.add(QStringLiteral("picture"), picture, address);
    // An empty address counts as a failure, so a topic without a picture gets the error view at
    // once.
    if (address.isEmpty() || m_pictures->failed(address))
        l.add(QStringLiteral("picture.error"), picture, S::current()->dynamics_image_load_fail());
    // QRect::right() is the last pixel inside, hence the + 1: in a row starting at 0 the picture
    // covers 12 to 71 and the texts start at 84.
    const int left = picture.right() + 1 + kPadding;
    const int width = r.right() - kPadding - left;
    // Three lines of 20 with two gaps of 2 take 64, 4 more than the picture, so starting 2 above
    // it centres them beside it.
    const int top = picture.top() - 2;
    l.add(QStringLiteral("mark"), QRect(left, top + (kTopicLine - kTopicMark) / 2, kTopicMark, kTopicMark));
    l.add(QStringLiteral("name"), QRect(left + kTopicMark + 6, top, width - kTopicMark - 6, kTopicLine),
          topic->name.value_or(QString()));
    l.add(QStringLiteral("description"), QRect(left, top + kTopicLine + 2, width, kTopicLine),
          topic->descriptionText());
    l.add(QStringLiteral("count"), QRect(left, top + 2 * (kTopicLine + 2), width, kTopicLine),
          S::current()->dynamics_topic_square_count(topic->postCount.value_or(0)));
    return l;
}

void TopicCardDelegate::paintRow(QPainter *painter, const QStyleOptionViewItem &, const QModelIndex &,
                                 const RowLayout &layout) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect picture = layout.rect(QStringLiteral("picture"));
    if (layout.contains(QStringLiteral("picture.error"))) {
        picture_error_view::paint(painter, picture, layout.text(QStringLiteral("picture.error")),
                                  topicCardFont(10));
    } else {
        const QString address = layout.text(QStringLiteral("picture"));
        // A painter without a device counts as ratio 1.
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const QImage drawn = m_drawn->drawn(address, m_pictures->picture(address), picture.size(), dpr, 6);
        // With no image to show, the picture's place stays blank.
        if (!drawn.isNull())
            painter->drawImage(picture.topLeft(), drawn);
    }
    const QRect mark = layout.rect(QStringLiteral("mark"));
    QPainterPath markPath;
    markPath.addRoundedRect(QRectF(mark), 4, 4);
    painter->fillPath(markPath, QColor(0x00, 0x63, 0xFF));
    painter->setPen(Qt::white);
    painter->setFont(topicCardFont(11, true));
    painter->drawText(mark, Qt::AlignCenter, QStringLiteral("#"));

    // Elides with the same font it draws with, so the shortened text fits the box.
    auto drawLine = [&](const char *region, const QFont &font, const QColor &colour) {
        const QRect box = layout.rect(QString::fromLatin1(region));
        painter->setFont(font);
        painter->setPen(colour);
        painter->drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(font).elidedText(layout.text(QString::fromLatin1(region)),
                                                        Qt::ElideRight, box.width()));
    };
    const QColor text = ThemeManager::currentTextColor();
    drawLine("name", topicCardFont(15, true), text);
    drawLine("description", topicCardFont(13), text);
    drawLine("count", topicCardFont(12), QColor(0x99, 0x99, 0x99));
    painter->restore();
}
