#include "app/dynamics/views/note_details_image.h"

NoteDetailsImage::NoteDetailsImage(std::int64_t id, DynamicsDetailEntity record, QWidget *parent)
    : PlaceholderPage(QStringLiteral("笔记详情"), parent), m_id(id), m_record(std::move(record))
{
    setObjectName(QStringLiteral("NoteDetailsImage"));
}
