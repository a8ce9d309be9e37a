#pragma once

#include "app/components/placeholder_page.h"

// The settings. It stands in until its subsystem is built.
class Setting : public PlaceholderPage {
    Q_OBJECT
public:
    explicit Setting(QWidget *parent = nullptr);
};
