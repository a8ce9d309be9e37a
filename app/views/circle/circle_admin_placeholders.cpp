#include "app/views/circle/circle_admin_placeholders.h"

CircleLeaderAdminPeopleView::CircleLeaderAdminPeopleView(std::int64_t circleId, QWidget *parent)
    : PlaceholderPage(QStringLiteral("用户管理"), parent), m_circleId(circleId)
{
    setObjectName(QStringLiteral("CircleLeaderAdminPeopleView"));
}

CircleLeaderAdminSetLittleView::CircleLeaderAdminSetLittleView(std::int64_t circleId, QWidget *parent)
    : PlaceholderPage(QStringLiteral("小圈主管理"), parent), m_circleId(circleId)
{
    setObjectName(QStringLiteral("CircleLeaderAdminSetLittleView"));
}
