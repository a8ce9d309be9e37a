#include "app/views/chat/search/search_chat_history.h"

#include <utility>

#include "l10n/s.h"

SearchChatHistory::SearchChatHistory(QString targetId, int chatType, QString keyword, QWidget *parent)
    : PlaceholderPage(S::current()->contact_search_chat_history(), parent), m_targetId(std::move(targetId)),
      m_chatType(chatType), m_keyword(std::move(keyword))
{
    setObjectName(QStringLiteral("SearchChatHistory"));
}
