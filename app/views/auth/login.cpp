#include "app/views/auth/login.h"

Login::Login(QWidget *parent) : PlaceholderPage(QStringLiteral("登录"), parent)
{
    setObjectName(QStringLiteral("Login"));
}
