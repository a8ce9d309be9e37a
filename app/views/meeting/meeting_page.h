#pragma once

#include "app/components/placeholder_page.h"

// Online meetings: start, join and book meetings. It stands in until meetings are built.
class MeetingPage : public PlaceholderPage {
    Q_OBJECT
public:
    explicit MeetingPage(QWidget *parent = nullptr);
};
