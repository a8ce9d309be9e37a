#include "app/views/chat/list/chat_message_list_model.h"

ChatMessageListModel::ChatMessageListModel(QString conversationId, ChatVM &vm, QObject *parent)
    : QAbstractListModel(parent), m_id(std::move(conversationId)), m_vm(vm), m_attachment(vm.attach())
{
    // Until the finer signals are followed row by row, any change of this conversation resets the rows.
    auto resetIfMine = [this](const QString &id) {
        if (id == m_id) {
            beginResetModel();
            endResetModel();
        }
    };
    connect(&m_vm, &ChatVM::listReset, this, resetIfMine);
    connect(&m_vm, &ChatVM::cleared, this, resetIfMine);
    connect(&m_vm, &ChatVM::recordsInserted, this,
            [resetIfMine](const QString &id, int, int) { resetIfMine(id); });
    connect(&m_vm, &ChatVM::recordsRemoved, this,
            [resetIfMine](const QString &id, const QList<int> &) { resetIfMine(id); });
    connect(&m_vm, &ChatVM::recordChanged, this, [this](const QString &id, int row) {
        const int rows = rowCount();
        if (id != m_id || row < 0 || row >= rows)
            return;
        const QModelIndex changed = index(rows - 1 - row);
        emit dataChanged(changed, changed);
    });
}

const ChatVM::MessageList *ChatMessageListModel::list() const
{
    return m_vm.messageList(m_id);
}

int ChatMessageListModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    const ChatVM::MessageList *records = list();
    return records ? int(records->size()) : 0;
}

const ChatRecord *ChatMessageListModel::recordAt(int row) const
{
    const ChatVM::MessageList *records = list();
    if (!records || row < 0 || row >= int(records->size()))
        return nullptr;
    return &(*records)[records->size() - 1 - std::size_t(row)];
}

QVariant ChatMessageListModel::data(const QModelIndex &index, int role) const
{
    if (role != RecordRole)
        return {};
    const ChatRecord *record = recordAt(index.row());
    return record ? QVariant::fromValue(*record) : QVariant();
}
