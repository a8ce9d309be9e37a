#include "app/views/auth/reset_psw3.h"

ResetPsw3::ResetPsw3(std::optional<QVariant> argument, QWidget *parent)
    : PlaceholderPage(QStringLiteral("设置新密码"), parent), m_argument(std::move(argument))
{
    setObjectName(QStringLiteral("ResetPsw3"));
}
