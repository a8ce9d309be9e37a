#pragma once

#include "app/views/my/set/set_privacy_switch_page.h"

// Whether others may find the user by account number and by phone number.
class SetPrivacySearchMethod : public SetPrivacySwitchPage {
    Q_OBJECT
public:
    explicit SetPrivacySearchMethod(QWidget *parent = nullptr);
};
