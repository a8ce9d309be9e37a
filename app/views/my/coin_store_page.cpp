#include "app/views/my/coin_store_page.h"

CoinStorePage::CoinStorePage(QWidget *parent) : PlaceholderPage(QStringLiteral("金币商城"), parent)
{
    setObjectName(QStringLiteral("CoinStorePage"));
}
