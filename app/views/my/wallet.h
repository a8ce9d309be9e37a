#pragma once

#include "app/components/placeholder_page.h"

// The wallet. It stands in until its subsystem is built.
class Wallet : public PlaceholderPage {
    Q_OBJECT
public:
    explicit Wallet(QWidget *parent = nullptr);
};
