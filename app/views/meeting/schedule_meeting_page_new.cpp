#include "app/views/meeting/schedule_meeting_page_new.h"

ScheduleMeetingPageNew::ScheduleMeetingPageNew(QWidget *parent)
    : PlaceholderPage(QStringLiteral("预定会议"), parent)
{
    setObjectName(QStringLiteral("ScheduleMeetingPageNew"));
}
