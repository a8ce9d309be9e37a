#pragma once

#include "app/components/placeholder_page.h"

// The user's own details. It stands in until its subsystem is built.
class MyInfo : public PlaceholderPage {
    Q_OBJECT
public:
    explicit MyInfo(QWidget *parent = nullptr);
};
