#pragma once

#include "app/components/placeholder_page.h"

// The good numbers. It stands in until its subsystem is built.
class GoodNumberPage : public PlaceholderPage {
    Q_OBJECT
public:
    explicit GoodNumberPage(QWidget *parent = nullptr);
};
