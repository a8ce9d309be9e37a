#include "app/views/contact/edit_friend_remarks.h"

EditFriendRemarks::EditFriendRemarks(std::optional<QVariant> argument, QWidget *parent)
    : PlaceholderPage(QStringLiteral("设置备注"), parent), m_argument(std::move(argument))
{
    setObjectName(QStringLiteral("EditFriendRemarks"));
}
