#pragma once

#include <QString>
#include <QWidget>

class RegisterInvite;

// The entry of registration, opened by "新用户注册" on the password login page: a page whose content is the
// invite-code step.
class Register : public QWidget {
    Q_OBJECT
public:
    explicit Register(QWidget *parent = nullptr);

    // The page's name where pages are named (the invite step shows its own title).
    QString title() const;
    RegisterInvite *invite() const { return m_invite; }

private:
    RegisterInvite *m_invite = nullptr;
};
