#include "app/views/my/recharge.h"

Recharge::Recharge(QWidget *parent) : PlaceholderPage(QStringLiteral("充值"), parent)
{
    setObjectName(QStringLiteral("Recharge"));
}
