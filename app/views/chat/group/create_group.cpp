#include "app/views/chat/group/create_group.h"

CreateGroup::CreateGroup(std::optional<QVariant> argument, QWidget *parent)
    : PlaceholderPage(QStringLiteral("发起群聊"), parent), m_argument(std::move(argument))
{
    setObjectName(QStringLiteral("CreateGroup"));
}
