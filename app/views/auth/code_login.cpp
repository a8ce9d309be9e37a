#include "app/views/auth/code_login.h"

CodeLogin::CodeLogin(bool isRegister, QString phone, QString code, QString inviteCode, QWidget *parent)
    : PlaceholderPage(QStringLiteral("验证码登录"), parent), m_isRegister(isRegister),
      m_phone(std::move(phone)), m_code(std::move(code)), m_inviteCode(std::move(inviteCode))
{
    setObjectName(QStringLiteral("CodeLogin"));
}
