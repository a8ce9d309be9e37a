/*
 * Turns one packet record into named cells with rectangles for the painted list, taking the record
 * from RedRecordRowsModel::rowAt and measuring the right column from the option's font.
 */
#include "app/views/chat/red/view/red_record_rows.h"

#include <QFontMetrics>

#include "l10n/s.h"

namespace {

const QColor kRedRecordGrey = QColor::fromRgba(0xFF999999);

} // namespace

RedRecordRowDelegate::RedRecordRowDelegate(QObject *parent) : RedRowDelegate(kRedRecordGrey, parent) {}

RowLayout RedRecordRowDelegate::layoutRow(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    RowLayout l;
    const QueryRedDetailListDto *r = RedRecordRowsModel::rowAt(index);
    // A foreign or out-of-range index has no record, so the row gets an empty layout.
    if (!r)
        return l;
    const QRect box = option.rect.adjusted(16, 0, -16, 0);
    l.add(QStringLiteral("avatar"),
          QRect(box.left(), box.center().y() - kAvatarSide / 2, kAvatarSide, kAvatarSide), r->uid);
    const S *s = S::current();
    const QString price = r->price + s->z_red_detail_tip_4();
    const QString claimed =
        r->totalNum.isEmpty() ? QString() : S::current()->red_taken_count(r->useNum, r->totalNum);
    const QFontMetrics metrics(option.font);
    // The right column fits the wider text plus 24 but takes at most a third: a 360 px row leaves
    // 328, so the cap is 109.
    const int rightWidth = std::min(
        box.width() / 3, std::max(metrics.horizontalAdvance(price), metrics.horizontalAdvance(claimed)) + 24);
    const int textLeft = box.left() + kAvatarSide + 12;
    // Clamped because a very narrow row would otherwise give the name and time a negative width.
    const int textWidth = std::max(0, box.right() - rightWidth - 8 - textLeft);
    l.add(QStringLiteral("name"), QRect(textLeft, box.top() + 12, textWidth, 22), r->uname);
    l.add(QStringLiteral("time"), QRect(textLeft, box.top() + 36, textWidth, 18), r->createTime);
    l.add(QStringLiteral("amount"), QRect(box.right() - rightWidth, box.top() + 12, rightWidth, 22), price);
    if (!claimed.isEmpty())
        l.add(QStringLiteral("note"), QRect(box.right() - rightWidth, box.top() + 36, rightWidth, 18),
              claimed);
    return l;
}
