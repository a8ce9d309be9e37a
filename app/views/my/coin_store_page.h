#pragma once

#include "app/components/placeholder_page.h"

// The coin store. It stands in until its subsystem is built.
class CoinStorePage : public PlaceholderPage {
    Q_OBJECT
public:
    explicit CoinStorePage(QWidget *parent = nullptr);
};
