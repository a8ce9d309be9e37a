#include "app/views/contact/add_friend_confirm.h"

AddFriendConfirm::AddFriendConfirm(std::optional<QVariant> argument, QWidget *parent)
    : PlaceholderPage(QStringLiteral("申请添加朋友"), parent), m_argument(std::move(argument))
{
    setObjectName(QStringLiteral("AddFriendConfirm"));
}
