#include "app/views/contact/new_friends.h"

NewFriends::NewFriends(bool desktopPane, QWidget *parent)
    : PlaceholderPage(QStringLiteral("新的朋友"), parent), m_desktopPane(desktopPane)
{
    setObjectName(QStringLiteral("NewFriends"));
}
