#pragma once

#include <QColor>
#include <QString>

#include "app/components/list/paged_record_model.h"
#include "app/components/list/row_delegate.h"
#include "app/views/my/model/bill_bean.h"

#include <memory>

class LaidLabels;
class QImage;
class RowAvatarCache;

// What one cash movement shows, worked out from its text fields alone.
namespace bill_row {

enum class AmountTone { expense, income, plain };

struct Amount {
    QString text;
    AmountTone tone = AmountTone::plain;
};

// Red-packet movements (sent, received, refunded) carry a gift tile instead of a counterpart's picture.
bool isRedPacket(const BillItem &item);
// The counterpart's picture: a 6-character id is a user, anything longer a group.
QString avatarAddress(const BillItem &item);
Amount amount(const BillItem &item);
// "网络费 " and the fee; empty when the movement had none.
QString feeLine(const BillItem &item);
// Whether the movement belongs to the income wallet (else the cash wallet).
bool isIncomeWallet(const BillItem &item);
// The wallet's name, two spaces and the balance after the movement.
QString balanceLine(const BillItem &item);

} // namespace bill_row

// The cash movements of the bills page, a page of 20 at a time through the page's loader.
class BillRowsModel : public PagedRecordModel<BillItem> {
public:
    using PagedRecordModel::PagedRecordModel;

    // Page 1 again, whatever is on its way: the answer of a page asked before is dropped, so an older
    // filter's rows never land over a newer one's.
    void startOver()
    {
        resetPaging();
        refresh();
    }
};

// One cash movement: the avatar (or the red-packet tile), the title over the date, and at the right the
// signed amount, the fee and the wallet's balance after it.
class BillRowDelegate : public RowDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 78;
    static constexpr int kAvatarSide = 40;

    explicit BillRowDelegate(QObject *parent = nullptr);
    ~BillRowDelegate() override;
    RowAvatarCache *avatars() const { return m_avatars; }

    RowLayout layoutRow(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    void paintRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index,
                  const RowLayout &layout) const override;

private:
    // The red-packet tile or the grey person tile as drawn for `dpr`: every row of a kind shows the same one.
    const QImage &tile(bool redPacket, qreal dpr) const;

    RowAvatarCache *m_avatars = nullptr;
    std::unique_ptr<LaidLabels> m_labels;
    mutable QImage m_tiles[2];
};
