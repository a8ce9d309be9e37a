#include "app/views/circle/circle_admin_placeholders.h"

CircleLeaderAdminPostView::CircleLeaderAdminPostView(std::int64_t circleId, QWidget *parent)
    : PlaceholderPage(QStringLiteral("帖子管理"), parent), m_circleId(circleId)
{
    setObjectName(QStringLiteral("CircleLeaderAdminPostView"));
}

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

QString CircleLeaderAdminEditView::titleFor(EditType type)
{
    switch (type) {
    case EditType::description:
        return QStringLiteral("编辑描述");
    case EditType::profile:
        return QStringLiteral("编辑简介");
    case EditType::introduce:
        return QStringLiteral("编辑介绍");
    }
    return QString();
}

CircleLeaderAdminEditView::CircleLeaderAdminEditView(std::int64_t circleId, EditType type, QWidget *parent)
    : PlaceholderPage(titleFor(type), parent), m_circleId(circleId), m_type(type)
{
    setObjectName(QStringLiteral("CircleLeaderAdminEditView"));
}

CircleLeaderAdminNoticeView::CircleLeaderAdminNoticeView(const QString &, std::int64_t circleId,
                                                         QWidget *parent)
    : PlaceholderPage(QStringLiteral("公告管理"), parent), m_circleId(circleId)
{
    setObjectName(QStringLiteral("CircleLeaderAdminNoticeView"));
}
