#pragma once

#include "app/components/placeholder_page.h"

// Adding friends. It stands in until its subsystem is built.
class AddFriends : public PlaceholderPage {
    Q_OBJECT
public:
    explicit AddFriends(QWidget *parent = nullptr);
};
