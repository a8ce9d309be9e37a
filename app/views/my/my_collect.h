#pragma once

#include "app/components/placeholder_page.h"

// The collected messages. It stands in until its subsystem is built.
class MyCollect : public PlaceholderPage {
    Q_OBJECT
public:
    explicit MyCollect(QWidget *parent = nullptr);
};
