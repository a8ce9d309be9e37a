#pragma once

#include "app/components/placeholder_page.h"

// The user's groups. It stands in until its subsystem is built.
class MyGroup : public PlaceholderPage {
    Q_OBJECT
public:
    explicit MyGroup(QWidget *parent = nullptr);
};
