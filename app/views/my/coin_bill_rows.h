#pragma once

#include "app/components/list/row_delegate.h"

#include <memory>

class LaidLabels;

// One coin movement: the kind's tile, the title, the sub-title and the raw time on the left; the signed
// coins and the tip under them at the right.
class CoinBillRowDelegate : public RowDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 76;
    static constexpr int kTileSide = 40;
    static constexpr int kAmountPixelSize = 15;

    explicit CoinBillRowDelegate(QObject *parent = nullptr);
    ~CoinBillRowDelegate() override;

    RowLayout layoutRow(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    void paintRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index,
                  const RowLayout &layout) const override;

private:
    std::unique_ptr<LaidLabels> m_labels;
};
