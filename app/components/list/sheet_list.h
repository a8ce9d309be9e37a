#pragma once

#include <QAbstractItemDelegate>
#include <QAbstractItemModel>
#include <QString>

#include "app/components/list/refresh_list_view.h"

namespace sheet_list {

// A sheet's paged list: no frame, drawn over the sheet's own background, rows of one height read from
// `model` through `delegate` (made with the list as its parent).
inline void setUp(RefreshListView *list, const QString &objectName, QAbstractItemDelegate *delegate,
                  QAbstractItemModel *model)
{
    list->setObjectName(objectName);
    list->setFrameShape(QFrame::NoFrame);
    list->setStyleSheet(QStringLiteral("QListView{background:transparent;}"));
    list->viewport()->setAutoFillBackground(false);
    list->setItemDelegate(delegate);
    list->setUniformItemSizes(true);
    list->setModel(model);
}

} // namespace sheet_list
