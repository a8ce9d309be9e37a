#pragma once

#include "app/components/placeholder_page.h"

// The VIP page. It stands in until its subsystem is built.
class VipView : public PlaceholderPage {
    Q_OBJECT
public:
    explicit VipView(QWidget *parent = nullptr);
};
