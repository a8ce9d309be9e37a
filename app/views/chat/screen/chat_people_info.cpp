#include "app/views/chat/screen/chat_people_info.h"

ChatPeopleInfo::ChatPeopleInfo(QString peerId, QWidget *parent)
    : PlaceholderPage(QStringLiteral("聊天信息"), parent), m_peerId(std::move(peerId))
{
    setObjectName(QStringLiteral("ChatPeopleInfo"));
}
