#include "app/dynamics/views/dynamic_topic_detail_view.h"

#include <utility>

DynamicTopicDetailView::DynamicTopicDetailView(QString name, QString id, QString type, QWidget *parent)
    : PlaceholderPage(QLatin1Char('#') + name, parent), m_name(std::move(name)), m_id(std::move(id)),
      m_type(std::move(type))
{
}
