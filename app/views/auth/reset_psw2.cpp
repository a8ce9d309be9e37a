#include "app/views/auth/reset_psw2.h"

ResetPsw2::ResetPsw2(std::optional<QVariant> argument, QWidget *parent)
    : PlaceholderPage(QStringLiteral("找回密码"), parent), m_argument(std::move(argument))
{
    setObjectName(QStringLiteral("ResetPsw2"));
}
