#pragma once

#include "app/components/placeholder_page.h"

// The lobby's "预定会议" page. It stands in until its subsystem is built.
class ScheduleMeetingPageNew : public PlaceholderPage {
    Q_OBJECT
public:
    explicit ScheduleMeetingPageNew(QWidget *parent = nullptr);
};
