#include "app/views/auth/register.h"

#include "l10n/s.h"

Register::Register(QWidget *parent) : PlaceholderPage(S::current()->login_register_title(), parent)
{
    setObjectName(QStringLiteral("Register"));
}
