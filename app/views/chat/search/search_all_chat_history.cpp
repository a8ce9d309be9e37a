#include "app/views/chat/search/search_all_chat_history.h"

SearchAllChatHistory::SearchAllChatHistory(QWidget *parent)
    : PlaceholderPage(QStringLiteral("搜索聊天记录"), parent)
{
    setObjectName(QStringLiteral("SearchAllChatHistory"));
}
