#include "app/views/auth/register.h"

Register::Register(QWidget *parent) : PlaceholderPage(QStringLiteral("注册"), parent)
{
    setObjectName(QStringLiteral("Register"));
}
