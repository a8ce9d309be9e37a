#include "app/views/chat/group/edit_group_info.h"

EditGroupInfo::EditGroupInfo(std::optional<QVariant> argument, QWidget *parent)
    : PlaceholderPage(QStringLiteral("编辑群资料"), parent), m_argument(std::move(argument))
{
    setObjectName(QStringLiteral("EditGroupInfo"));
}
