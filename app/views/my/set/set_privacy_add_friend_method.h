#pragma once

#include "app/views/my/set/set_privacy_switch_page.h"

// Whether others may add the user from a group chat, a shared personal card or the QR code.
class SetPrivacyAddFriendMethod : public SetPrivacySwitchPage {
    Q_OBJECT
public:
    explicit SetPrivacyAddFriendMethod(QWidget *parent = nullptr);
};
