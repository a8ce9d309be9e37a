#pragma once

#include "app/components/placeholder_page.h"

// The launch page. It stands in until its subsystem is built.
class LoginHelp : public PlaceholderPage {
    Q_OBJECT
public:
    explicit LoginHelp(QWidget *parent = nullptr);
};
