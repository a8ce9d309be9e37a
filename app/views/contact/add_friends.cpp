#include "app/views/contact/add_friends.h"

AddFriends::AddFriends(QWidget *parent) : PlaceholderPage(QStringLiteral("添加好友"), parent)
{
    setObjectName(QStringLiteral("AddFriends"));
}
