#include "app/views/auth/login_help.h"

LoginHelp::LoginHelp(QWidget *parent) : PlaceholderPage(QStringLiteral("欢迎使用Telvi"), parent)
{
    setObjectName(QStringLiteral("LoginHelp"));
}
