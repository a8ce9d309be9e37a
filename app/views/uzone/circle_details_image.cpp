#include "app/views/uzone/circle_details_image.h"

CircleDetailsImage::CircleDetailsImage(std::int64_t id, DynamicsDetailEntity record, QWidget *parent)
    : PlaceholderPage(QStringLiteral("圈子详情"), parent), m_id(id), m_record(std::move(record))
{
    setObjectName(QStringLiteral("CircleDetailsImage"));
}
