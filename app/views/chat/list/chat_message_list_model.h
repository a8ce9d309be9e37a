#pragma once

#include <QAbstractListModel>

#include <deque>
#include <vector>

#include "app/views/chat/chat_vm.h"

// The message store's list of one conversation (its id and chat type) as rows, oldest first (the store keeps
// it newest first), so that a view shows the newest row at the bottom. Each row gives its ChatRecord under
// `RecordRole`.
//
// The time headers are the list's, not the records': a row's record comes with `showTopTime` set by
// MessageDateUtils::showsTimeHeader against the row above it (the oldest row loaded always shows its
// time). What the record was stored or sent with is not read, so a history shows the same headers live,
// after a reload and paged in any size. Where a row's neighbour above changes (an older page arrives above
// the oldest row, the record above is removed or changed), the row is announced as changed.
//
// The rows follow the store's finer signals one change at a time (an arriving message is one inserted row,
// a page is one inserted block, a revoke removes rows), so persistent indexes, the selection and the view's
// position survive them; only a change the store itself calls a reset (an interleaved page, a cleared or
// restored list) resets the rows. The model holds the store's listener while it lives.
class ChatMessageListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { RecordRole = Qt::UserRole + 1 };

    ChatMessageListModel(QString conversationId, int chatType, ChatVM &vm = ChatVM::instance(),
                         QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // The record of row `row` (0 = the oldest loaded).
    const ChatRecord *recordAt(int row) const;

    // The item key of row `row`, and the row of a key (-1: not in the list).
    ChatRecord::ItemKey keyAt(int row) const;
    int rowOfKey(ChatRecord::ItemKey key) const;

    // Resets seen since the model was made (tests check that single changes never reset).
    int resetCount() const { return m_resets; }

private:
    const ChatVM::MessageList *list() const;
    // The store position of model row `row` while a change is announced but not yet applied here.
    int storeIndexOf(int row) const;

    bool isMine(const QString &id, int chatType) const { return chatType == m_chatType && id == m_id; }
    void onNewest(const QString &id, int chatType);
    void onInserted(const QString &id, int chatType, int first, int count);
    void onRemoved(const QString &id, int chatType, const QList<int> &rows);
    void onChanged(const QString &id, int chatType, int row);
    void resetRows();
    // The store no longer matches what the rows announced (a change without a finer signal): start over.
    bool outOfStep(int expectedStoreSize) const;

    QString m_id;
    int m_chatType = 0;
    ChatVM &m_vm;
    ChatVM::Attachment m_attachment;

    // The item keys of the rows as announced, in the store's order (newest first). Between the store's change
    // and its announcement here they tell which record a row was.
    std::deque<ChatRecord::ItemKey> m_keys;
    // While newer rows are being announced: how many the store holds in front of the announced ones.
    int m_newerShift = 0;
    // While removed rows are being announced: their positions in m_keys (ascending), still to be dropped.
    std::vector<int> m_pendingRemoval;
    int m_resets = 0;
};
