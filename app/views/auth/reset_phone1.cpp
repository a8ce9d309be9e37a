#include "app/views/auth/reset_phone1.h"

ResetPhone1::ResetPhone1(QWidget *parent) : PlaceholderPage(QStringLiteral("更换手机号"), parent)
{
    setObjectName(QStringLiteral("ResetPhone1"));
}
