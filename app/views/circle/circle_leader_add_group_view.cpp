#include "app/views/circle/circle_leader_add_group_view.h"

CircleLeaderAddGroupView::CircleLeaderAddGroupView(std::int64_t circleId, bool manage, QWidget *parent)
    : PlaceholderPage(QStringLiteral("关联群聊"), parent), m_circleId(circleId), m_manage(manage)
{
    setObjectName(QStringLiteral("CircleLeaderAddGroupView"));
}
