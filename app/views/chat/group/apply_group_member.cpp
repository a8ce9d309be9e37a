#include "app/views/chat/group/apply_group_member.h"

ApplyGroupMember::ApplyGroupMember(std::optional<QVariant> argument, QWidget *parent)
    : PlaceholderPage(QStringLiteral("入群申请"), parent), m_argument(std::move(argument))
{
    setObjectName(QStringLiteral("ApplyGroupMember"));
}
