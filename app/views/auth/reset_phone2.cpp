#include "app/views/auth/reset_phone2.h"

ResetPhone2::ResetPhone2(std::optional<QVariant> argument, QWidget *parent)
    : PlaceholderPage(QStringLiteral("更换手机号"), parent), m_argument(std::move(argument))
{
    setObjectName(QStringLiteral("ResetPhone2"));
}
