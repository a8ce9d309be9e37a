#pragma once

#include "app/components/placeholder_page.h"

// Forgot-password step 1. It stands in until its subsystem is built.
class ResetPsw1 : public PlaceholderPage {
    Q_OBJECT
public:
    explicit ResetPsw1(QWidget *parent = nullptr);
};
