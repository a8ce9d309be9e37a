#pragma once

#include "app/components/placeholder_page.h"

// Account and security: phone, password, payment password and account switching. It stands in until its
// subsystem is built.
class AccountAndSafe : public PlaceholderPage {
    Q_OBJECT
public:
    explicit AccountAndSafe(QWidget *parent = nullptr);
};
