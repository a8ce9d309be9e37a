#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include "app/views/auth/widgets/auth_form_page.h"

class PillButton;
class QLineEdit;

// The first step of registration: the invite code (the personal special number the inviter bought and
// bound). The service checks it; a good one opens the SMS step in registration mode. Field and button are
// disabled while the check runs.
class RegisterInvite : public AuthFormPage {
    Q_OBJECT
public:
    explicit RegisterInvite(QWidget *parent = nullptr);

    // The button's action.
    void submit();
    bool verifying() const { return m_verifying; }

    QLineEdit *field() const { return m_field; }
    PillButton *button() const { return m_button; }

private:
    QCoro::Task<void> verify(QString invitCode);
    void setVerifying(bool verifying);

    bool m_verifying = false;
    QLineEdit *m_field = nullptr;
    PillButton *m_button = nullptr;
};
