#pragma once

#include "app/components/placeholder_page.h"

// Invite-code registration. It stands in until its subsystem is built.
class Register : public PlaceholderPage {
    Q_OBJECT
public:
    explicit Register(QWidget *parent = nullptr);
};
