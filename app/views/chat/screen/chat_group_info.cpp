#include "app/views/chat/screen/chat_group_info.h"

ChatGroupInfo::ChatGroupInfo(QString groupId, QWidget *parent)
    : PlaceholderPage(QStringLiteral("聊天信息"), parent), m_groupId(std::move(groupId))
{
    setObjectName(QStringLiteral("ChatGroupInfo"));
}
