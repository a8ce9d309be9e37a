#pragma once

#include <QAbstractListModel>

#include "app/views/chat/chat_vm.h"

// The message store's list of one conversation as rows, oldest first (the store keeps it newest first), so
// that a view shows the newest row at the bottom. Each row gives its ChatRecord under `RecordRole`.
class ChatMessageListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { RecordRole = Qt::UserRole + 1 };

    ChatMessageListModel(QString conversationId, ChatVM &vm = ChatVM::instance(), QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // The record of row `row` (0 = the oldest loaded).
    const ChatRecord *recordAt(int row) const;

private:
    const ChatVM::MessageList *list() const;

    QString m_id;
    ChatVM &m_vm;
    ChatVM::Attachment m_attachment;
};
