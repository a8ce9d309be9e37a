#pragma once

#include <QString>

#include "app/components/placeholder_page.h"

// Searching the history of one conversation: the conversation's id, its chat type (0 one-to-one, 2 group)
// and the keyword to start with. It stands in until the history search is built and keeps what it was
// opened with.
class SearchChatHistory : public PlaceholderPage {
    Q_OBJECT
public:
    SearchChatHistory(QString targetId, int chatType, QString keyword, QWidget *parent = nullptr);

    const QString &targetId() const { return m_targetId; }
    int chatType() const { return m_chatType; }
    const QString &keyword() const { return m_keyword; }

private:
    QString m_targetId;
    int m_chatType = 0;
    QString m_keyword;
};
