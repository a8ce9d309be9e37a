#pragma once

#include "app/components/placeholder_page.h"

// The real-name verification page (legal name and identity card number). It stands in until its
// subsystem is built.
class NameAuthView : public PlaceholderPage {
    Q_OBJECT
public:
    explicit NameAuthView(QWidget *parent = nullptr);
};
