#include "app/views/meeting/quick_meeting_page.h"

QuickMeetingPage::QuickMeetingPage(QWidget *parent) : PlaceholderPage(QStringLiteral("快速会议"), parent)
{
    setObjectName(QStringLiteral("QuickMeetingPage"));
}
