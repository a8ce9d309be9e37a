#pragma once

#include "app/components/placeholder_page.h"

// Change-phone step 1. It stands in until its subsystem is built.
class ResetPhone1 : public PlaceholderPage {
    Q_OBJECT
public:
    explicit ResetPhone1(QWidget *parent = nullptr);
};
