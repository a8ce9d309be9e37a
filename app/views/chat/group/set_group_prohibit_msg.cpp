#include "app/views/chat/group/set_group_prohibit_msg.h"

SetGroupProhibitMsg::SetGroupProhibitMsg(std::optional<QVariant> argument, QWidget *parent)
    : PlaceholderPage(QStringLiteral("禁言设置"), parent), m_argument(std::move(argument))
{
    setObjectName(QStringLiteral("SetGroupProhibitMsg"));
}
