#include "app/views/chat/group/set_group_admin.h"

SetGroupAdmin::SetGroupAdmin(std::optional<QVariant> argument, QWidget *parent)
    : PlaceholderPage(QStringLiteral("设置管理员"), parent), m_argument(std::move(argument))
{
    setObjectName(QStringLiteral("SetGroupAdmin"));
}
