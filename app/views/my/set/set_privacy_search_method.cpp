/*
 * Supplies the shared switch page with two rows, whose kind strings select the account and phone
 * fields.
 */
#include "app/views/my/set/set_privacy_search_method.h"

#include "l10n/s.h"

SetPrivacySearchMethod::SetPrivacySearchMethod(QWidget *parent)
    : SetPrivacySwitchPage({{S::current()->set_privacy_tip_2_1(), QStringLiteral("account")},
                            {S::current()->set_privacy_tip_2_2(), QStringLiteral("phone")}},
                           parent)
{
    setObjectName(QStringLiteral("SetPrivacySearchMethod"));
}
