#pragma once

#include "app/components/placeholder_page.h"

// The circles home. It stands in until its subsystem is built.
class CircleHome : public PlaceholderPage {
    Q_OBJECT
public:
    explicit CircleHome(QWidget *parent = nullptr);
};
