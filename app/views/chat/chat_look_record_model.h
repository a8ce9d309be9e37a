#pragma once

#include <QAbstractListModel>
#include <QPointer>

#include "app/views/chat/entity/chat_record.h"

class ChatLookRecordVm;

// The records viewer's list as rows, oldest first (the view-model keeps it newest first), so the newest
// row sits at the bottom. Each row gives its ChatRecord under `RecordRole`, with the time mark the
// view-model gave it. Pages arrive as inserted blocks and ticks as changed rows; nothing resets.
class ChatLookRecordModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { RecordRole = Qt::UserRole + 1 };

    explicit ChatLookRecordModel(ChatLookRecordVm *vm, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // The record of row `row` (0 = the oldest loaded); null outside the list.
    const ChatRecord *recordAt(int row) const;
    ChatRecord::ItemKey keyAt(int row) const;
    int rowOfKey(ChatRecord::ItemKey key) const;

private:
    QPointer<ChatLookRecordVm> m_vm;
    // The number of records the rows announce (between an announced insertion and its end the list is
    // already longer).
    int m_rows = 0;
};
