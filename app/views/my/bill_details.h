#pragma once

#include "app/components/placeholder_page.h"

// The bill details. It stands in until its subsystem is built.
class BillDetails : public PlaceholderPage {
    Q_OBJECT
public:
    explicit BillDetails(QWidget *parent = nullptr);
};
