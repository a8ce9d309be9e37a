#pragma once

#include "app/components/placeholder_page.h"

// The home shell. It stands in until its subsystem is built.
class FTabBar : public PlaceholderPage {
    Q_OBJECT
public:
    explicit FTabBar(QWidget *parent = nullptr);
};
