#include "app/views/meeting/history_meeting_page.h"

HistoryMeetingPage::HistoryMeetingPage(QWidget *parent) : PlaceholderPage(QStringLiteral("历史会议"), parent)
{
    setObjectName(QStringLiteral("HistoryMeetingPage"));
}
