#pragma once

#include "app/components/placeholder_page.h"

// The lobby's "快速会议" page. It stands in until its subsystem is built.
class QuickMeetingPage : public PlaceholderPage {
    Q_OBJECT
public:
    explicit QuickMeetingPage(QWidget *parent = nullptr);
};
