#pragma once

#include "app/components/placeholder_page.h"

// The starred friends. It stands in until its subsystem is built.
class StarMarkingList : public PlaceholderPage {
    Q_OBJECT
public:
    explicit StarMarkingList(QWidget *parent = nullptr);
};
