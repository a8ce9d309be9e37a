#include "app/views/circle/circle_sort_home.h"

CircleSortHome::CircleSortHome(TopicEntity topic, QWidget *parent)
    : PlaceholderPage(topic.name.value_or(QStringLiteral("圈子")), parent), m_topic(std::move(topic))
{
    setObjectName(QStringLiteral("CircleSortHome"));
}
