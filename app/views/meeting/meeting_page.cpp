#include "app/views/meeting/meeting_page.h"

MeetingPage::MeetingPage(QWidget *parent) : PlaceholderPage(QStringLiteral("线上会议"), parent)
{
    setObjectName(QStringLiteral("MeetingPage"));
}
