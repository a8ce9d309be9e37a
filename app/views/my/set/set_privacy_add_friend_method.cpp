/*
 * Supplies the shared switch page with three rows; each kind string picks the record field that
 * its switch reads and writes.
 */
#include "app/views/my/set/set_privacy_add_friend_method.h"

#include "l10n/s.h"

SetPrivacyAddFriendMethod::SetPrivacyAddFriendMethod(QWidget *parent)
    : SetPrivacySwitchPage(
          {{S::current()->set_privacy_tip_3_1(), QStringLiteral("group")},
           {S::current()->chat_bottom_choose_options_business_card(), QStringLiteral("card")},
           {S::current()->set_privacy_tip_3_2(), QStringLiteral("qr")}},
          parent)
{
    setObjectName(QStringLiteral("SetPrivacyAddFriendMethod"));
}
