#include "app/views/chat/list/chat_message_list_model.h"

#include <algorithm>
#include <utility>

#include "app/views/chat/message_date_utils.h"

// Rows are numbered oldest first, the store and m_keys newest first: model row r is position
// (rowCount - 1 - r) of m_keys.

ChatMessageListModel::ChatMessageListModel(QString conversationId, int chatType, ChatVM &vm, QObject *parent)
    : QAbstractListModel(parent), m_id(std::move(conversationId)), m_chatType(chatType), m_vm(vm),
      m_attachment(vm.attach())
{
    if (const ChatVM::MessageList *records = list()) {
        for (const ChatRecord &record : *records)
            m_keys.push_back(record.itemKey);
    }
    connect(&m_vm, &ChatVM::newestMessageAdded, this, &ChatMessageListModel::onNewest);
    connect(&m_vm, &ChatVM::recordsInserted, this, &ChatMessageListModel::onInserted);
    connect(&m_vm, &ChatVM::recordsRemoved, this, &ChatMessageListModel::onRemoved);
    connect(&m_vm, &ChatVM::recordChanged, this, &ChatMessageListModel::onChanged);
    auto resetIfMine = [this](const QString &id, int chatType) {
        if (isMine(id, chatType))
            resetRows();
    };
    connect(&m_vm, &ChatVM::listReset, this, resetIfMine);
    connect(&m_vm, &ChatVM::cleared, this, resetIfMine);
    // A change the finer signals did not describe still leaves the rows right.
    connect(&m_vm, &ChatVM::changed, this, [this] {
        if (outOfStep(int(m_keys.size())))
            resetRows();
    });
}

const ChatVM::MessageList *ChatMessageListModel::list() const
{
    return m_vm.messageList(m_id, m_chatType);
}

int ChatMessageListModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return int(m_keys.size());
}

int ChatMessageListModel::storeIndexOf(int row) const
{
    const int position = int(m_keys.size()) - 1 - row;
    if (m_pendingRemoval.empty())
        return position + m_newerShift;
    const auto below = std::lower_bound(m_pendingRemoval.begin(), m_pendingRemoval.end(), position);
    if (below != m_pendingRemoval.end() && *below == position)
        return -1;
    return position - int(below - m_pendingRemoval.begin());
}

const ChatRecord *ChatMessageListModel::recordAt(int row) const
{
    const ChatVM::MessageList *records = list();
    if (!records || row < 0 || row >= rowCount())
        return nullptr;
    const int at = storeIndexOf(row);
    if (at < 0 || at >= int(records->size()))
        return nullptr;
    return &(*records)[std::size_t(at)];
}

QVariant ChatMessageListModel::data(const QModelIndex &index, int role) const
{
    if (role != RecordRole || !index.isValid() || index.row() >= rowCount())
        return {};
    if (const ChatRecord *record = recordAt(index.row())) {
        ChatRecord shown = *record;
        shown.showTopTime = MessageDateUtils::showsTimeHeader(*record, recordAt(index.row() - 1));
        return QVariant::fromValue(std::move(shown));
    }
    // A row on its way out: the store has dropped its record already; its key is all that still names it.
    ChatRecord leaving;
    leaving.itemKey = m_keys[m_keys.size() - 1 - std::size_t(index.row())];
    return QVariant::fromValue(leaving);
}

ChatRecord::ItemKey ChatMessageListModel::keyAt(int row) const
{
    if (row < 0 || row >= rowCount())
        return 0;
    return m_keys[m_keys.size() - 1 - std::size_t(row)];
}

int ChatMessageListModel::rowOfKey(ChatRecord::ItemKey key) const
{
    const auto found = std::find(m_keys.begin(), m_keys.end(), key);
    if (found == m_keys.end())
        return -1;
    return int(m_keys.size()) - 1 - int(found - m_keys.begin());
}

bool ChatMessageListModel::outOfStep(int expectedStoreSize) const
{
    const ChatVM::MessageList *records = list();
    return (records ? int(records->size()) : 0) != expectedStoreSize;
}

void ChatMessageListModel::resetRows()
{
    beginResetModel();
    m_keys.clear();
    m_newerShift = 0;
    m_pendingRemoval.clear();
    if (const ChatVM::MessageList *records = list()) {
        for (const ChatRecord &record : *records)
            m_keys.push_back(record.itemKey);
    }
    ++m_resets;
    endResetModel();
}

void ChatMessageListModel::onNewest(const QString &id, int chatType)
{
    onInserted(id, chatType, 0, 1);
}

void ChatMessageListModel::onInserted(const QString &id, int chatType, int first, int count)
{
    if (!isMine(id, chatType) || count <= 0)
        return;
    const int held = int(m_keys.size());
    if (outOfStep(held + count) || (first != 0 && first != held)) {
        resetRows();
        return;
    }
    const ChatVM::MessageList &records = *list();
    if (first == 0) {
        // Newer rows: they go below the newest row.
        m_newerShift = count;
        beginInsertRows(QModelIndex(), held, held + count - 1);
        for (int i = count - 1; i >= 0; --i)
            m_keys.push_front(records[std::size_t(i)].itemKey);
        m_newerShift = 0;
        endInsertRows();
        return;
    }
    // Older rows: they go above the oldest row, which now has a record above it to be timed against.
    beginInsertRows(QModelIndex(), 0, count - 1);
    for (int i = first; i < first + count; ++i)
        m_keys.push_back(records[std::size_t(i)].itemKey);
    endInsertRows();
    if (held > 0)
        emit dataChanged(index(count), index(count));
}

void ChatMessageListModel::onRemoved(const QString &id, int chatType, const QList<int> &rows)
{
    if (!isMine(id, chatType) || rows.isEmpty())
        return;
    const int held = int(m_keys.size());
    bool valid = !outOfStep(held - int(rows.size()));
    for (int i = 0; valid && i < rows.size(); ++i)
        valid = rows[i] >= 0 && rows[i] < held && (i == 0 || rows[i] > rows[i - 1]);
    if (!valid) {
        resetRows();
        return;
    }
    m_pendingRemoval.assign(rows.begin(), rows.end());
    // The record right below each removed block has another record above it now (its time header may
    // change). Its store position is the block's first minus one, and stays so while the older blocks go.
    std::vector<int> below;
    // Contiguous blocks, the newest first: dropping one leaves the model rows of the older ones as they were.
    while (!m_pendingRemoval.empty()) {
        const int from = m_pendingRemoval.front();
        int to = from;
        std::size_t inBlock = 1;
        while (inBlock < m_pendingRemoval.size() && m_pendingRemoval[inBlock] == to + 1) {
            ++to;
            ++inBlock;
        }
        const int size = int(m_keys.size());
        if (from > 0)
            below.push_back(from - 1);
        beginRemoveRows(QModelIndex(), size - 1 - to, size - 1 - from);
        m_keys.erase(m_keys.begin() + from, m_keys.begin() + to + 1);
        m_pendingRemoval.erase(m_pendingRemoval.begin(), m_pendingRemoval.begin() + std::ptrdiff_t(inBlock));
        for (int &position : m_pendingRemoval)
            position -= int(inBlock);
        endRemoveRows();
    }
    const int size = int(m_keys.size());
    for (int position : below) {
        const QModelIndex moved = index(size - 1 - position);
        emit dataChanged(moved, moved);
    }
}

void ChatMessageListModel::onChanged(const QString &id, int chatType, int row)
{
    const int held = int(m_keys.size());
    if (!isMine(id, chatType) || row < 0 || row >= held)
        return;
    if (outOfStep(held)) {
        resetRows();
        return;
    }
    m_keys[std::size_t(row)] = (*list())[std::size_t(row)].itemKey;
    // The record below it is timed against it (a confirmed message may carry the service's date).
    const QModelIndex changed = index(held - 1 - row);
    const QModelIndex newer = row > 0 ? index(held - row) : changed;
    emit dataChanged(changed, newer);
}
