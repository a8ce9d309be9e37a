#include "app/views/auth/code_login.h"

#include <QStackedLayout>

#include "app/desktop/desktop_login_layout.h"
#include "app/views/auth/login_form_placeholder.h"

CodeLogin::CodeLogin(bool isRegister, QString phone, QString code, QString inviteCode, QWidget *parent)
    : QWidget(parent), m_isRegister(isRegister), m_phone(std::move(phone)), m_code(std::move(code)),
      m_inviteCode(std::move(inviteCode)), m_title(QStringLiteral("验证码登录"))
{
    setObjectName(QStringLiteral("CodeLogin"));
    m_frame = new DesktopLoginLayout(loginFormPlaceholder(m_title));
    auto *layout = new QStackedLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
}
