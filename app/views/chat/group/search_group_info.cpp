#include "app/views/chat/group/search_group_info.h"

SearchGroupInfo::SearchGroupInfo(std::optional<QVariant> argument, QWidget *parent)
    : PlaceholderPage(QStringLiteral("群资料"), parent), m_argument(std::move(argument))
{
    setObjectName(QStringLiteral("SearchGroupInfo"));
}
