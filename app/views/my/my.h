#pragma once

#include "app/components/placeholder_page.h"

// The me page. It stands in until its subsystem is built.
class My : public PlaceholderPage {
    Q_OBJECT
public:
    explicit My(QWidget *parent = nullptr);
};
