#include "app/views/auth/login.h"

#include <QStackedLayout>

#include "app/desktop/desktop_login_layout.h"
#include "app/views/auth/login_form_placeholder.h"

Login::Login(QWidget *parent) : QWidget(parent), m_title(QStringLiteral("登录"))
{
    setObjectName(QStringLiteral("Login"));
    m_frame = new DesktopLoginLayout(loginFormPlaceholder(m_title));
    auto *layout = new QStackedLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
}
