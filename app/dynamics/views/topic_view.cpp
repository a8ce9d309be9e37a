#include "app/dynamics/views/topic_view.h"

TopicView::TopicView(int type, QWidget *parent)
    : PlaceholderPage(QStringLiteral("选择话题"), parent), m_type(type)
{
    setObjectName(QStringLiteral("TopicView"));
}
