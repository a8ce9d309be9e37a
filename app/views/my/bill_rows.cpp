/*
 * Lays out and paints one bill row: a picture on the left, title and date beside it, and amount,
 * optional fee and balance on the right. The bill_row functions turn a record's raw strings into
 * texts, a tone and a picture address. layoutRow measures those texts and stores them with their
 * rectangles, and paintRow draws from that layout, so both must agree on entry names and fonts.
 * Drawn tiles, fetched pictures and laid-out labels are kept in the delegate between paints.
 */
#include "app/views/my/bill_rows.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <optional>

#include "app/app_init_config.h"
#include "app/components/list/laid_labels.h"
#include "app/components/list/row_layout.h"
#include "app/theme/app_theme.h"
#include "app/theme/theme_manager.h"
#include "app/utils/image_cdn_url.h"
#include "app/utils/money.h"
#include "app/views/contact/widget/row_avatar_cache.h"
#include "app/views/my/wallet_row_text.h"
#include "l10n/s.h"

namespace bill_rows {

const QColor kExpenseRed = QColor::fromRgba(0xFFE53935);
const QColor kIncomeAmber = QColor::fromRgba(0xFFF59E0B);
const QColor kNearBlack = QColor::fromRgba(0xFF1F1F1F);
const QColor kGrey = QColor::fromRgba(0xFF999999);
const QColor kPaleRed = QColor::fromRgba(0xFFFDECEA);
const QColor kTileGrey = QColor::fromRgba(0xFFE5E5E5);
const QColor kIconGrey = QColor::fromRgba(0xFFB0B0B0);

const BillItem *billAt(const QModelIndex &index)
{
    return BillRowsModel::recordAt(index);
}

// A gift box: lid, body and the ribbon down its middle.
void paintGift(QPainter &painter, const QRect &tile)
{
    // Everything is placed from the tile inset by 11 on each side: the lid starts 4 below the box
    // top and is 5 high, and the body hangs from its lower edge, 2 narrower on each side. The two
    // small ellipses meet at the centre line and form the bow.
    const QRectF box = QRectF(tile).adjusted(11, 11, -11, -11);
    painter.setPen(QPen(kExpenseRed, 2));
    painter.setBrush(Qt::NoBrush);
    const QRectF lid(box.left(), box.top() + 4, box.width(), 5);
    const QRectF body(box.left() + 2, lid.bottom(), box.width() - 4, box.bottom() - lid.bottom());
    painter.drawRect(lid);
    painter.drawRect(body);
    painter.drawLine(QPointF(box.center().x(), lid.top()), QPointF(box.center().x(), body.bottom()));
    painter.drawEllipse(QRectF(box.center().x() - 6, box.top() - 1, 6, 5));
    painter.drawEllipse(QRectF(box.center().x(), box.top() - 1, 6, 5));
}

// The grey person tile of a picture not there (yet).
void paintPersonTile(QPainter &painter, const QRect &tile)
{
    QPainterPath rounded;
    rounded.addRoundedRect(tile, 6, 6);
    painter.fillPath(rounded, kTileGrey);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kIconGrey);
    const QPointF centre = QRectF(tile).center();
    // The head and shoulders use fixed sizes and distances from the tile's top, centred only
    // across its width, so another tile size would need new numbers.
    painter.drawEllipse(QRectF(centre.x() - 6, tile.top() + 9, 12, 12));
    QPainterPath shoulders;
    shoulders.addRoundedRect(QRectF(centre.x() - 11, tile.top() + 23, 22, 11), 6, 6);
    painter.drawPath(shoulders);
}

} // namespace bill_rows

namespace bill_row {

// Decides both that no picture address is made and that paintRow draws the gift tile. It covers
// more types than the expense case in amount, which is type "2" alone.
bool isRedPacket(const BillItem &item)
{
    return item.type == QLatin1String("1") || item.type == QLatin1String("2") ||
           item.type == QLatin1String("3");
}

// An empty address means there is no picture to fetch. Otherwise the length of targetUid chooses
// the source: exactly 6 characters give a user's avatar address, any other length a group's.
QString avatarAddress(const BillItem &item)
{
    if (isRedPacket(item))
        return QString();
    const QString address = item.targetUid.size() == 6 ? AppInitConfig::avatarUrl(item.targetUid)
                                                       : AppInitConfig::groupUrl(item.targetUid);
    return ImageCdnUrl::resolve(address);
}

Amount amount(const BillItem &item)
{
    // Checked before the sign: a type "2" bill is an expense whatever its amount looks like, and
    // its text stays as received, without an added plus.
    if (item.type == QLatin1String("2"))
        return {item.amount, AmountTone::expense};
    // An amount that cannot be parsed counts as zero and so ends in the plain tone with its raw
    // text.
    const Money value = Money::parse(item.amount).value_or(Money());
    if (value > Money()) {
        // "5.00" becomes "+5.00", and a text that already begins with a plus gets no second one.
        // Zero and negative amounts skip this branch and stay unchanged.
        const QString text =
            item.amount.startsWith(QLatin1Char('+')) ? item.amount : QLatin1Char('+') + item.amount;
        return {text, AmountTone::income};
    }
    return {item.amount, AmountTone::plain};
}

// An empty result means the row has no fee line, and layoutRow then centres the other two. That
// holds for an empty fee, the literal text "null" and a zero such as "0.00". A fee that does not
// parse is still shown as received.
QString feeLine(const BillItem &item)
{
    if (item.fee.isEmpty() || item.fee == QLatin1String("null"))
        return QString();
    const std::optional<Money> fee = Money::parse(item.fee);
    if (fee && fee->isZero())
        return QString();
    return S::current()->wallet_network_fee(item.fee);
}

bool isIncomeWallet(const BillItem &item)
{
    if (item.priceType == QLatin1String("2"))
        return true;
    // Without priceType "2", types "2" and "5" count as the income wallet only when the record
    // brings an income balance; with that field empty they are labelled as the cash wallet.
    return (item.type == QLatin1String("2") || item.type == QLatin1String("5")) &&
           !item.incomeBalance.isEmpty();
}

QString balanceLine(const BillItem &item)
{
    const bool income = isIncomeWallet(item);
    // A priceType "2" record may lack its income balance; it then shows the ordinary balance under
    // the income label. A balance that does not parse is printed raw instead of through fixed2.
    const QString raw = income && !item.incomeBalance.isEmpty() ? item.incomeBalance : item.balance;
    const std::optional<Money> value = Money::parse(raw);
    return (income ? S::current()->wallet_income_balance() : S::current()->wallet_change_balance()) +
           QStringLiteral("  ") + (value ? value->fixed2() : raw);
}

} // namespace bill_row

BillRowDelegate::BillRowDelegate(QObject *parent)
    : RowDelegate(parent), m_avatars(new RowAvatarCache(kAvatarSide * 2, this)),
      m_labels(std::make_unique<LaidLabels>())
{
    // One height for all rows, which the bill list relies on when it turns on uniform item sizes.
    setUniformRowHeight(kRowHeight);
}

BillRowDelegate::~BillRowDelegate() = default;

const QImage &BillRowDelegate::tile(bool redPacket, qreal dpr) const
{
    // One slot per kind of tile, drawn on first use and again only when the device pixel ratio
    // changes, as when the window moves to another screen. The returned reference points into this
    // slot, so a later redraw of the same kind changes the image behind it.
    QImage &drawn = m_tiles[redPacket ? 1 : 0];
    if (!drawn.isNull() && drawn.devicePixelRatio() == dpr)
        return drawn;
    const QSize pixels = (QSizeF(kAvatarSide, kAvatarSide) * dpr).toSize();
    drawn = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    // Set before the painter is opened so that drawing uses logical units: at a ratio of 2 the
    // image has twice the pixels per side, yet the box below is still kAvatarSide wide.
    drawn.setDevicePixelRatio(dpr);
    // A new QImage holds uninitialised memory, and the corners outside the rounded shape are not
    // painted over.
    drawn.fill(Qt::transparent);
    QPainter painter(&drawn);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect box(0, 0, kAvatarSide, kAvatarSide);
    if (redPacket) {
        QPainterPath rounded;
        rounded.addRoundedRect(box, 6, 6);
        painter.fillPath(rounded, bill_rows::kPaleRed);
        bill_rows::paintGift(painter, box);
    } else {
        bill_rows::paintPersonTile(painter, box);
    }
    return drawn;
}

RowLayout BillRowDelegate::layoutRow(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    RowLayout l;
    const BillItem *r = bill_rows::billAt(index);
    if (!r)
        return l;
    const QRect box = option.rect.adjusted(16, 0, -16, 0);
    // The avatar entry's text is the picture address, not something to draw; paintRow reads it
    // back to ask the cache for the picture.
    l.add(QStringLiteral("avatar"),
          QRect(box.left(), box.center().y() - kAvatarSide / 2, kAvatarSide, kAvatarSide),
          bill_row::avatarAddress(*r));
    const bill_row::Amount amount = bill_row::amount(*r);
    const QString fee = bill_row::feeLine(*r);
    const QString balance = bill_row::balanceLine(*r);
    // These sizes and weights must match those paintRow uses for amount, fee and balance,
    // otherwise the measured width does not fit the painted text.
    const QFont bold = wallet_row_text::font(option.font, 16, true);
    const QFont small = wallet_row_text::font(option.font, 12, false);
    const int wanted = std::max({m_labels->width(amount.text, bold), m_labels->width(fee, small),
                                 m_labels->width(balance, small)}) +
                       4;
    // The right column takes the widest of its three texts plus 4, but at most half the row: in a
    // box 300 wide, a wanted 90 stays 90 and a wanted 180 becomes 150. Title and date get what is
    // left, and never less than 0.
    const int rightWidth = std::min(box.width() / 2, wanted);
    const int textLeft = box.left() + kAvatarSide + 12;
    const int textWidth = std::max(0, box.right() - rightWidth - 12 - textLeft);
    l.add(QStringLiteral("title"), QRect(textLeft, box.center().y() - 21, textWidth, 22), r->title);
    l.add(QStringLiteral("date"), QRect(textLeft, box.center().y() + 3, textWidth, 18), r->date);
    // QRect::right() is left + width - 1, hence the + 1: with box.right() at 315 and a width of 90
    // the column starts at 226 and ends exactly on 315.
    const int rightLeft = box.right() - rightWidth + 1;
    // Without a fee the amount starts at 17 and the balance at 40. With one, the block starts
    // higher to make room: amount at 9, fee at 32, balance at 50.
    int y = box.top() + (fee.isEmpty() ? 17 : 9);
    l.add(QStringLiteral("amount"), QRect(rightLeft, y, rightWidth, 22), amount.text);
    y += 23;
    if (!fee.isEmpty()) {
        l.add(QStringLiteral("fee"), QRect(rightLeft, y, rightWidth, 18), fee);
        y += 18;
    }
    l.add(QStringLiteral("balance"), QRect(rightLeft, y, rightWidth, 18), balance);
    return l;
}

void BillRowDelegate::paintRow(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index, const RowLayout &layout) const
{
    const BillItem *r = bill_rows::billAt(index);
    if (!r)
        return;
    const AppTheme theme = ThemeManager::currentOrFallbackTheme();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect tile = layout.rect(QStringLiteral("avatar"));
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    if (bill_row::isRedPacket(*r)) {
        // The tile image carries its own pixel ratio, so drawing it at a point gives the right
        // logical size. A fetched picture is instead scaled into the tile's rectangle.
        painter->drawImage(tile.topLeft(), this->tile(true, dpr));
    } else {
        const QImage picture = m_avatars->picture(layout.text(QStringLiteral("avatar")));
        // No picture yet, or none to be had: the grey person stands in. When the cache reports a
        // loaded picture, the page repaints and this branch is left.
        if (picture.isNull()) {
            painter->drawImage(tile.topLeft(), this->tile(false, dpr));
        } else {
            QPainterPath clip;
            clip.addRoundedRect(tile, 6, 6);
            painter->setClipPath(clip);
            painter->drawImage(tile, picture);
            // The clip rounds the picture's corners and must be switched off again, or the texts
            // and the divider outside the tile would not appear.
            painter->setClipping(false);
        }
    }

    auto text = [&](const QString &name, const QColor &colour, int pixelSize, bool bold,
                    Qt::Alignment align) {
        wallet_row_text::paint(painter, *m_labels, option.font, layout, name, colour, pixelSize, bold, align);
    };
    const bill_row::AmountTone tone = bill_row::amount(*r).tone;
    // Near black suits only a light card, so the dark theme uses its own text colour for plain
    // amounts; the red and amber are the same in both.
    const QColor plain = theme.dark ? theme.onSurface : bill_rows::kNearBlack;
    const QColor amountColour = tone == bill_row::AmountTone::expense  ? bill_rows::kExpenseRed
                                : tone == bill_row::AmountTone::income ? bill_rows::kIncomeAmber
                                                                       : plain;
    text(QStringLiteral("title"), theme.onSurface, 15, false, Qt::AlignLeft);
    text(QStringLiteral("date"), bill_rows::kGrey, 12, false, Qt::AlignLeft);
    text(QStringLiteral("amount"), amountColour, 16, true, Qt::AlignRight);
    text(QStringLiteral("fee"), bill_rows::kGrey, 12, false, Qt::AlignRight);
    text(QStringLiteral("balance"), bill_rows::kGrey, 12, false, Qt::AlignRight);
    painter->setPen(theme.divider);
    // Drawn on the row's last pixel line and inset by 16 like the content, so it stays inside this
    // row's own area.
    painter->drawLine(option.rect.left() + 16, option.rect.bottom(), option.rect.right() - 16,
                      option.rect.bottom());
    painter->restore();
}
