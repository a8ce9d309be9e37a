#pragma once

#include <QString>
#include <QWidget>

class DesktopLoginLayout;

// The SMS-code login page, in the desktop login frame. Its form stands in until its subsystem is built.
class CodeLogin : public QWidget {
    Q_OBJECT
public:
    CodeLogin(bool isRegister, QString phone, QString code, QString inviteCode, QWidget *parent = nullptr);

    bool isRegister() const { return m_isRegister; }
    QString title() const { return m_title; }
    DesktopLoginLayout *frame() const { return m_frame; }

private:
    bool m_isRegister = false;
    QString m_phone;
    QString m_code;
    QString m_inviteCode;
    QString m_title;
    DesktopLoginLayout *m_frame = nullptr;
};
