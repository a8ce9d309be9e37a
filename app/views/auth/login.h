#pragma once

#include "app/components/placeholder_page.h"

// The phone and password login page. It stands in until its subsystem is built.
class Login : public PlaceholderPage {
    Q_OBJECT
public:
    explicit Login(QWidget *parent = nullptr);
};
