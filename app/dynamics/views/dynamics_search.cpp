#include "app/dynamics/views/dynamics_search.h"

DynamicsSearch::DynamicsSearch(int articleType, QString topicId, QWidget *parent)
    : PlaceholderPage(QStringLiteral("搜索"), parent), m_articleType(articleType),
      m_topicId(std::move(topicId))
{
    setObjectName(QStringLiteral("DynamicsSearch"));
}
