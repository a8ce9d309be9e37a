#pragma once

#include "app/components/placeholder_page.h"

// The contact list. It stands in until its subsystem is built.
class Contact : public PlaceholderPage {
    Q_OBJECT
public:
    explicit Contact(QWidget *parent = nullptr);
};
