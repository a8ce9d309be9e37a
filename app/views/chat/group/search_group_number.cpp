#include "app/views/chat/group/search_group_number.h"

SearchGroupNumber::SearchGroupNumber(QWidget *parent) : PlaceholderPage(QStringLiteral("搜索群聊"), parent)
{
    setObjectName(QStringLiteral("SearchGroupNumber"));
}
