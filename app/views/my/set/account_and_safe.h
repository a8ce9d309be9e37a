#pragma once

#include "app/views/my/set/widgets/settings_scroll_page.h"

class SettingsRow;

// Account and security: the account number and the bound phone of the signed-in user, the ways to change
// the phone and the password, and the account cancellation. Follows the current user as it changes.
class AccountAndSafe : public SettingsScrollPage {
    Q_OBJECT
public:
    explicit AccountAndSafe(QWidget *parent = nullptr);

    SettingsRow *accountRow() const { return m_account; }
    SettingsRow *phoneRow() const { return m_phone; }
    SettingsRow *passwordRow() const { return m_password; }
    SettingsRow *cancelRow() const { return m_cancel; }

private:
    void showUser();

    SettingsRow *m_account = nullptr;
    SettingsRow *m_phone = nullptr;
    SettingsRow *m_password = nullptr;
    SettingsRow *m_cancel = nullptr;
};
