#include "app/views/chat/group/member_group.h"

MemberGroup::MemberGroup(std::optional<QVariant> argument, QWidget *parent)
    : PlaceholderPage(QStringLiteral("群成员"), parent), m_argument(std::move(argument))
{
    setObjectName(QStringLiteral("MemberGroup"));
}
