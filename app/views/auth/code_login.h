#pragma once

#include <QString>

#include "app/components/placeholder_page.h"

// The SMS-code login page. It stands in until its subsystem is built.
class CodeLogin : public PlaceholderPage {
    Q_OBJECT
public:
    CodeLogin(bool isRegister, QString phone, QString code, QString inviteCode, QWidget *parent = nullptr);

    bool isRegister() const { return m_isRegister; }

private:
    bool m_isRegister = false;
    QString m_phone;
    QString m_code;
    QString m_inviteCode;
};
