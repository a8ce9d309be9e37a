/*
 * Presents the view-model's newest-first list as rows that run oldest first, by mirroring
 * positions at each lookup and storing no records. The two insertion signals have to come as a
 * pair around the change, because m_rows, the count given to views, moves with the second.
 */
#include "app/views/chat/chat_look_record_model.h"

#include "app/views/chat/chat_look_record_vm.h"

ChatLookRecordModel::ChatLookRecordModel(ChatLookRecordVm *vm, QObject *parent)
    : QAbstractListModel(parent), m_vm(vm), m_rows(vm ? int(vm->messages().size()) : 0)
{
    if (!vm)
        return;
    // Stored position s of a list of n records is row n - 1 - s. A block of `count` inserted at position
    // `first` of a list of n records becomes rows n - first .. n - first + count - 1.
    connect(vm, &ChatLookRecordVm::recordsAboutToBeInserted, this, [this](int first, int count) {
        // With 3 records, an older page of 2 comes at position 3 and takes rows 0 and 1; a newer
        // one comes at position 0 and takes rows 3 and 4.
        const int at = m_rows - first;
        beginInsertRows(QModelIndex(), at, at + count - 1);
    });
    connect(vm, &ChatLookRecordVm::recordsInserted, this, [this](int, int count) {
        // Raised before endInsertRows, since views may ask for rowCount as soon as that call
        // signals.
        m_rows += count;
        endInsertRows();
    });
    connect(vm, &ChatLookRecordVm::recordChanged, this, [this](int stored) {
        const QModelIndex changed = index(m_rows - 1 - stored);
        emit dataChanged(changed, changed, {RecordRole});
    });
}

int ChatLookRecordModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

const ChatRecord *ChatLookRecordModel::recordAt(int row) const
{
    if (!m_vm || row < 0 || row >= m_rows)
        return nullptr;
    const auto &list = m_vm->messages();
    // Unsigned arithmetic: a row beyond the list wraps to a huge value, which the next check turns
    // into null.
    const std::size_t stored = list.size() - 1 - std::size_t(row);
    return stored < list.size() ? &list[stored] : nullptr;
}

QVariant ChatLookRecordModel::data(const QModelIndex &index, int role) const
{
    if (role != RecordRole || !index.isValid())
        return {};
    const ChatRecord *record = recordAt(index.row());
    return record ? QVariant::fromValue(*record) : QVariant();
}

ChatRecord::ItemKey ChatLookRecordModel::keyAt(int row) const
{
    const ChatRecord *record = recordAt(row);
    return record ? record->itemKey : 0;
}

int ChatLookRecordModel::rowOfKey(ChatRecord::ItemKey key) const
{
    for (int row = 0; row < m_rows; ++row) {
        if (keyAt(row) == key)
            return row;
    }
    return -1;
}
