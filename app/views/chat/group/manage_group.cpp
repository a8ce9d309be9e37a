#include "app/views/chat/group/manage_group.h"

ManageGroup::ManageGroup(std::optional<QVariant> argument, QWidget *parent)
    : PlaceholderPage(QStringLiteral("群管理"), parent), m_argument(std::move(argument))
{
    setObjectName(QStringLiteral("ManageGroup"));
}
