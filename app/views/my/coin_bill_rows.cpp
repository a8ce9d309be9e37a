/*
 * Lays out and paints one row of the coin bills in two steps that share rectangles by name.
 * layoutRow measures the row's texts and records a rectangle for each part to show; paintRow then
 * draws the tile and the texts from that layout, so text positions are worked out in one place.
 * Both take the item from the model index and do nothing for a missing one. The part names and the
 * amount's pixel size must agree between the two methods.
 */
#include "app/views/my/coin_bill_rows.h"

#include <QPainter>
#include <QPainterPath>

#include "app/components/list/laid_labels.h"
#include "app/components/list/row_layout.h"
#include "app/theme/app_theme.h"
#include "app/theme/theme_manager.h"
#include "app/views/chat/red/view/red_rows_model.h"
#include "app/views/my/coin_bill_details.h"
#include "app/views/my/wallet_row_text.h"
#include "l10n/s.h"

namespace {

const QColor kCoinRowAmber = QColor::fromRgba(0xFFF59E0B);
const QColor kCoinRowLightYellow = QColor::fromRgba(0xFFFFF7E0);
const QColor kCoinRowAccent = QColor::fromRgba(0xFF0063FF);
const QColor kCoinRowLightBlue = QColor::fromRgba(0xFFE6EFFF);
const QColor kCoinRowGrey = QColor::fromRgba(0xFF999999);

const CoinBillItem *coinBillAt(const QModelIndex &index)
{
    return CoinBillRowsModel::rowAt(index);
}

} // namespace

CoinBillRowDelegate::CoinBillRowDelegate(QObject *parent)
    : RowDelegate(parent), m_labels(std::make_unique<LaidLabels>())
{
    setUniformRowHeight(kRowHeight);
}

// Defined here, where LaidLabels is a complete type: the header only declares it, and
// std::unique_ptr needs the full type to delete it.
CoinBillRowDelegate::~CoinBillRowDelegate() = default;

RowLayout CoinBillRowDelegate::layoutRow(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    RowLayout l;
    const CoinBillItem *r = coinBillAt(index);
    if (!r)
        return l;
    const QRect box = option.rect.adjusted(16, 0, -16, 0);
    l.add(QStringLiteral("tile"), QRect(box.left(), box.center().y() - kTileSide / 2, kTileSide, kTileSide));
    const QString amount = S::current()->coin_package_coins(r->amountText());
    const QString tip = r->rightTip();
    // Measured in the font the amount is painted in.
    const QFont bold = wallet_row_text::font(option.font, kAmountPixelSize, true);
    // The right column is as wide as the wider of amount and tip plus 8, but at most a third of
    // the box. In a 400-pixel row the box is 368 wide, so the limit is 122; an amount of 60 pixels
    // gives 68, and the left texts keep 383 - 68 - 8 - 68 = 239 pixels.
    const int rightWidth =
        std::min(box.width() / 3, std::max(m_labels->width(amount, bold), m_labels->width(tip, bold)) + 8);
    const int textLeft = box.left() + kTileSide + 12;
    const int textWidth = std::max(0, box.right() - rightWidth - 8 - textLeft);
    const QString sub = r->subTitle();
    // The left lines stack from 8 pixels down. With a sub-title the time spans 48 to 66 of the
    // 76-pixel row; without one it moves up to 30. A taller line here has to fit kRowHeight.
    int y = box.top() + 8;
    l.add(QStringLiteral("title"), QRect(textLeft, y, textWidth, 22), r->title);
    y += 22;
    if (!sub.isEmpty()) {
        l.add(QStringLiteral("subTitle"), QRect(textLeft, y, textWidth, 18), sub);
        y += 18;
    }
    l.add(QStringLiteral("time"), QRect(textLeft, y, textWidth, 18), r->createTime);
    l.add(QStringLiteral("amount"), QRect(box.right() - rightWidth, box.top() + 14, rightWidth, 22), amount);
    if (!tip.isEmpty())
        l.add(QStringLiteral("tip"), QRect(box.right() - rightWidth, box.top() + 40, rightWidth, 18), tip);
    return l;
}

void CoinBillRowDelegate::paintRow(QPainter *painter, const QStyleOptionViewItem &option,
                                   const QModelIndex &index, const RowLayout &layout) const
{
    const CoinBillItem *r = coinBillAt(index);
    if (!r)
        return;
    const AppTheme theme = ThemeManager::currentOrFallbackTheme();
    const bool recharge = r->kind == QLatin1String("recharge");
    painter->setRenderHint(QPainter::Antialiasing);
    // The kind's tile: a plus in a circle for a purchase, a card for a payment.
    const QRect tile = layout.rect(QStringLiteral("tile"));
    QPainterPath rounded;
    rounded.addRoundedRect(tile, 8, 8);
    painter->fillPath(rounded, recharge ? kCoinRowLightYellow : kCoinRowLightBlue);
    painter->setPen(QPen(recharge ? kCoinRowAmber : kCoinRowAccent, 2));
    painter->setBrush(Qt::NoBrush);
    // A 20-pixel square inside the 40-pixel tile. QRect's right() is left() + 19, so the plus
    // strokes below run from 5 to 15 and stay centred in the circle.
    const QRect glyph = tile.adjusted(10, 10, -10, -10);
    if (recharge) {
        painter->drawEllipse(glyph);
        painter->drawLine(glyph.center().x(), glyph.top() + 5, glyph.center().x(), glyph.bottom() - 4);
        painter->drawLine(glyph.left() + 5, glyph.center().y(), glyph.right() - 4, glyph.center().y());
    } else {
        const QRect card = glyph.adjusted(0, 3, 0, -3);
        painter->drawRoundedRect(card, 2, 2);
        painter->drawLine(card.left(), card.top() + 5, card.right(), card.top() + 5);
    }

    // Texts are looked up by the names layoutRow gave them; "subTitle" and "tip" are requested
    // even for rows where layoutRow added no such part.
    auto text = [&](const QString &name, const QColor &colour, int pixelSize, bool bold,
                    Qt::Alignment align) {
        wallet_row_text::paint(painter, *m_labels, option.font, layout, name, colour, pixelSize, bold, align);
    };
    text(QStringLiteral("title"), theme.onSurface, 15, true, Qt::AlignLeft);
    text(QStringLiteral("subTitle"), kCoinRowGrey, 12, false, Qt::AlignLeft);
    text(QStringLiteral("time"), kCoinRowGrey, 12, false, Qt::AlignLeft);
    text(QStringLiteral("amount"), recharge ? kCoinRowAmber : theme.onSurface, kAmountPixelSize, true,
         Qt::AlignRight);
    text(QStringLiteral("tip"), kCoinRowGrey, 12, false, Qt::AlignRight);
    // The 1-pixel divider under the row.
    painter->setPen(theme.divider);
    // bottom() is the last pixel line that belongs to the rectangle, so the divider lies inside
    // this row and not on the next one.
    painter->drawLine(option.rect.left() + 16, option.rect.bottom(), option.rect.right() - 16,
                      option.rect.bottom());
}
