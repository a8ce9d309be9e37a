#include "app/views/contact/friend_info_set.h"

FriendInfoSet::FriendInfoSet(std::optional<QVariant> argument, QWidget *parent)
    : PlaceholderPage(QStringLiteral("资料设置"), parent), m_argument(std::move(argument))
{
    setObjectName(QStringLiteral("FriendInfoSet"));
}
