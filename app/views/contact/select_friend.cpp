#include "app/views/contact/select_friend.h"

SelectFriend::SelectFriend(std::optional<QVariant> argument, QWidget *parent)
    : PlaceholderPage(QStringLiteral("选择好友"), parent), m_argument(std::move(argument))
{
    setObjectName(QStringLiteral("SelectFriend"));
}
