#pragma once

#include "app/components/placeholder_page.h"

// The lobby's "历史会议" page. It stands in until its subsystem is built.
class HistoryMeetingPage : public PlaceholderPage {
    Q_OBJECT
public:
    explicit HistoryMeetingPage(QWidget *parent = nullptr);
};
