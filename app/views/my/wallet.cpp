#include "app/views/my/wallet.h"

Wallet::Wallet(QWidget *parent) : PlaceholderPage(QStringLiteral("我的钱包"), parent)
{
    setObjectName(QStringLiteral("Wallet"));
}
