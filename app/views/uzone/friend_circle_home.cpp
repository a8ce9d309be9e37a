#include "app/views/uzone/friend_circle_home.h"

#include <utility>

FriendCircleHome::FriendCircleHome(QString userId, const QString &title, int srcFrom, QWidget *parent)
    : PlaceholderPage(title, parent), m_userId(std::move(userId)), m_srcFrom(srcFrom)
{
    setObjectName(QStringLiteral("FriendCircleHome"));
}
