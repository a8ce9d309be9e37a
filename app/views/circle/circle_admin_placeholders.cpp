/*
 * Gives the placeholder page its title and object name, and stores the circle's id.
 */
#include "app/views/circle/circle_admin_placeholders.h"

CircleLeaderAdminPostView::CircleLeaderAdminPostView(std::int64_t circleId, QWidget *parent)
    : PlaceholderPage(QStringLiteral("帖子管理"), parent), m_circleId(circleId)
{
    setObjectName(QStringLiteral("CircleLeaderAdminPostView"));
}
