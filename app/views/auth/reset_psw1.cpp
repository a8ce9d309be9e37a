#include "app/views/auth/reset_psw1.h"

ResetPsw1::ResetPsw1(QWidget *parent) : PlaceholderPage(QStringLiteral("找回密码"), parent)
{
    setObjectName(QStringLiteral("ResetPsw1"));
}
