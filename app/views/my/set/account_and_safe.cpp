#include "app/views/my/set/account_and_safe.h"

#include "l10n/s.h"

AccountAndSafe::AccountAndSafe(QWidget *parent) : PlaceholderPage(S::current()->set_account(), parent)
{
    setObjectName(QStringLiteral("AccountAndSafe"));
}
