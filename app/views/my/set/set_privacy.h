#pragma once

#include "app/components/placeholder_page.h"

// The privacy switches: how others may find and add the user, and the black list. It stands in until its
// subsystem is built.
class SetPrivacy : public PlaceholderPage {
    Q_OBJECT
public:
    explicit SetPrivacy(QWidget *parent = nullptr);
};
