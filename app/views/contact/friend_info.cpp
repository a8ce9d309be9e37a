#include "app/views/contact/friend_info.h"

FriendInfo::FriendInfo(std::optional<QVariant> userInfo, int srcFrom, QWidget *parent)
    : PlaceholderPage(QStringLiteral("详细资料"), parent), m_userInfo(std::move(userInfo)), m_srcFrom(srcFrom)
{
    setObjectName(QStringLiteral("FriendInfo"));
}
