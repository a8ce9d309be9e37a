#pragma once

#include "app/components/placeholder_page.h"

// Recharging. It stands in until its subsystem is built.
class Recharge : public PlaceholderPage {
    Q_OBJECT
public:
    explicit Recharge(QWidget *parent = nullptr);
};
