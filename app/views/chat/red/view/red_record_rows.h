#pragma once

#include "app/views/chat/red/model/query_red_detail_bean.h"
#include "app/views/chat/red/view/red_grab_rows.h"
#include "app/views/chat/red/view/red_rows_model.h"

// The red packets of a year as list rows.
using RedRecordRowsModel = RedRowsModel<QueryRedDetailListDto>;

// One packet: the person's avatar, name over the grey date, the amount with "元" and, when the packet's
// count is known, "已领取<claimed>/<count>" in grey under it.
class RedRecordRowDelegate : public RedRowDelegate {
    Q_OBJECT
public:
    explicit RedRecordRowDelegate(QObject *parent = nullptr);

    RowLayout layoutRow(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
