#include "app/views/circle/circle_leader_admin_view.h"

CircleLeaderAdminView::CircleLeaderAdminView(std::int64_t circleId, QWidget *parent)
    : PlaceholderPage(QStringLiteral("圈子管理"), parent), m_circleId(circleId)
{
    setObjectName(QStringLiteral("CircleLeaderAdminView"));
}
