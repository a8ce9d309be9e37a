#pragma once

#include "app/components/placeholder_page.h"

// The discover tab of the home shell. It stands in until its subsystem is built.
class FindView : public PlaceholderPage {
    Q_OBJECT
public:
    explicit FindView(QWidget *parent = nullptr);
};
