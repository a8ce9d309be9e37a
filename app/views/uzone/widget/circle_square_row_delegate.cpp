/*
 * Lays out and paints one circle per row: picture, name, a line of counts and, outside picker
 * mode, a pill at the right edge. layoutRow reads the record and stores each region with its text
 * or picture address; paintRow draws from those regions alone and never goes back to the record. A
 * region's name therefore has to match in both methods. Pictures come through a cache whose loaded
 * signal is passed on as picturesChanged, so a row first drawn with a placeholder can be painted
 * again.
 */
#include "app/views/uzone/widget/circle_square_row_delegate.h"

#include <QPainter>
#include <QPainterPath>

#include "app/components/cached_network_image.h"
#include "app/components/list/paged_record_model.h"
#include "app/dynamics/entity/topic_entity.h"
#include "app/theme/theme_manager.h"
#include "app/utils/image_cdn_url.h"
#include "app/views/contact/widget/drawn_pictures.h"
#include "app/views/contact/widget/row_avatar_cache.h"
#include "l10n/s.h"

namespace {

constexpr int kCircleSquarePillWidth = 64;
constexpr int kCircleSquarePillHeight = 28;
// Counted in UTF-16 units, as QString::size() does, so a character outside the basic plane takes
// two.
constexpr int kCircleSquareNameLimit = 10;
const QColor kCircleSquareAccent(0x00, 0x63, 0xFF);

QFont circleSquareFont(int pixels, bool bold = false)
{
    QFont font;
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

} // namespace

// The picture cache is a QObject child of the delegate and is deleted with it, while m_drawn is
// held by a smart pointer.
CircleSquareRowDelegate::CircleSquareRowDelegate(bool picker, QObject *parent)
    : RowDelegate(parent), m_picker(picker), m_pictures(new RowAvatarCache(kPicture * 2, this)),
      m_drawn(std::make_unique<DrawnPictures>(4 * 1024 * 1024))
{
    setUniformRowHeight(kHeight);
    connect(m_pictures, &RowAvatarCache::loaded, this, &CircleSquareRowDelegate::picturesChanged);
}

CircleSquareRowDelegate::~CircleSquareRowDelegate() = default;

QString CircleSquareRowDelegate::shownName(const QString &name)
{
    // A name of 10 units stays whole; one of 12 keeps its first 10 and gets three dots.
    return name.size() > kCircleSquareNameLimit ? name.left(kCircleSquareNameLimit) + QStringLiteral("...")
                                                : name;
}

RowLayout CircleSquareRowDelegate::layoutRow(const QStyleOptionViewItem &option,
                                             const QModelIndex &index) const
{
    RowLayout l;
    const TopicEntity *circle = PagedRecordModel<TopicEntity>::recordAt(index);
    // Without a record the layout stays empty, so the row has no regions.
    if (!circle)
        return l;
    const QRect r = option.rect;
    const QRect picture(r.left() + kPadding, r.top() + (r.height() - kPicture) / 2, kPicture, kPicture);
    l.add(QStringLiteral("picture"), picture, ImageCdnUrl::resolve(circle->imgText()));
    // QRect::right() is the last pixel inside the rectangle, not one past it, hence the + 1
    // corrections below.
    int right = r.right() - kPadding;
    if (!m_picker) {
        // With right at 344 the pill starts at 281 and, being 64 wide, ends exactly on 344.
        const QRect pill(right - kCircleSquarePillWidth + 1,
                         r.top() + (r.height() - kCircleSquarePillHeight) / 2, kCircleSquarePillWidth,
                         kCircleSquarePillHeight);
        // An unset isSubscribe counts as subscribed and so gets the circle_look label.
        l.add(QStringLiteral("pill"), pill,
              circle->isSubscribe.value_or(true) ? S::current()->circle_look() : S::current()->dynamics_follow());
        // The text column now ends one padding before the pill; in picker mode it runs on to the
        // row's own padding.
        right = pill.left() - kPadding;
    }
    const int left = picture.right() + 1 + kPadding;
    l.add(QStringLiteral("name"), QRect(left, picture.top() + 2, right - left, 22),
          shownName(circle->name.value_or(QString())));
    // The name box ends 24 pixels below the picture's top, which leaves a gap of 4 before this
    // one.
    l.add(QStringLiteral("counts"), QRect(left, picture.top() + 28, right - left, 20),
          S::current()->circle_follow_posts(circle->subscribes.value_or(0), circle->postCount.value_or(0)));
    return l;
}

void CircleSquareRowDelegate::paintRow(QPainter *painter, const QStyleOptionViewItem &option,
                                       const QModelIndex &, const RowLayout &layout) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect picture = layout.rect(QStringLiteral("picture"));
    const QString address = layout.text(QStringLiteral("picture"));
    // The picture is prepared for the device's pixel ratio; a painter without a device counts as
    // 1.0.
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QImage drawn = address.isEmpty()
                             ? QImage()
                             : m_drawn->drawn(address, m_pictures->picture(address), picture.size(), dpr, 6);
    // Reached for an empty address as well as for a picture that cannot be drawn yet; the
    // placeholder has the same corner radius of 6, so the shape stays the same.
    if (drawn.isNull()) {
        QPainterPath frame;
        frame.addRoundedRect(QRectF(picture), 6, 6);
        painter->fillPath(frame, CachedNetworkImage::placeholderColor());
    } else {
        painter->drawImage(picture.topLeft(), drawn);
    }
    // Elides to the box width, so a name already cut by shownName can be shortened again in a
    // narrow row.
    auto drawLine = [&](const char *region, const QFont &font, const QColor &colour) {
        const QRect box = layout.rect(QString::fromLatin1(region));
        painter->setFont(font);
        painter->setPen(colour);
        painter->drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(font).elidedText(layout.text(QString::fromLatin1(region)),
                                                        Qt::ElideRight, box.width()));
    };
    drawLine("name", circleSquareFont(15, true), ThemeManager::currentTextColor());
    drawLine("counts", circleSquareFont(12), QColor(0x99, 0x99, 0x99));
    // Picker rows have no such region, which is why m_picker is not consulted here.
    if (layout.contains(QStringLiteral("pill"))) {
        const QRect pill = layout.rect(QStringLiteral("pill"));
        QPainterPath path;
        // Half the height as radius, 14 for a pill 28 high, makes both ends full half circles.
        path.addRoundedRect(QRectF(pill), pill.height() / 2.0, pill.height() / 2.0);
        painter->fillPath(path, kCircleSquareAccent);
        painter->setPen(Qt::white);
        painter->setFont(circleSquareFont(13));
        painter->drawText(pill, Qt::AlignCenter, layout.text(QStringLiteral("pill")));
    }
    // A faint separator, with an alpha of 60 out of 255, on the last pixel line of the row.
    painter->setPen(QColor(0x99, 0x99, 0x99, 60));
    painter->drawLine(option.rect.left() + kPadding, option.rect.bottom(), option.rect.right() - kPadding,
                      option.rect.bottom());
    // The view shares this painter between rows, so the pen, font and antialiasing set here must
    // not carry over.
    painter->restore();
}
