#pragma once

#include "app/components/placeholder_page.h"

// The user's own good numbers. It stands in until its subsystem is built.
class GoodNumberManagePage : public PlaceholderPage {
    Q_OBJECT
public:
    explicit GoodNumberManagePage(QWidget *parent = nullptr);
};
