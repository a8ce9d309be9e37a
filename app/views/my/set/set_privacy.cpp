/*
 * Builds a menu of three rows on two cards, each row opening another page through the router. It
 * holds no settings itself and only keeps the row pointers for its accessors.
 */
#include "app/views/my/set/set_privacy.h"

#include <QVBoxLayout>

#include "app/router/router_manager.h"
#include "app/utils/detached_task.h"
#include "app/views/contact/black_list.h"
#include "app/views/my/set/set_privacy_add_friend_method.h"
#include "app/views/my/set/set_privacy_search_method.h"
#include "app/views/my/set/widgets/settings_card.h"
#include "app/views/my/set/widgets/settings_row.h"
#include "l10n/s.h"

SetPrivacy::SetPrivacy(QWidget *parent)
    : SettingsScrollPage(S::current()->set_privacy(), QMargins(15, 15, 15, 15), parent)
{
    setObjectName(QStringLiteral("SetPrivacy"));
    const S &s = *S::current();

    // The first card groups the two rows about finding and adding the user; the black list gets a
    // card of its own below.
    auto *first = new SettingsCard(content());
    m_search = new SettingsRow(s.set_privacy_tip_2());
    m_search->setObjectName(QStringLiteral("setPrivacySearch"));
    first->addRow(m_search);
    first->addDivider();
    m_addFriend = new SettingsRow(s.set_privacy_tip_3());
    m_addFriend->setObjectName(QStringLiteral("setPrivacyAddFriend"));
    first->addRow(m_addFriend);
    column()->addWidget(first);
    column()->addSpacing(15);

    auto *second = new SettingsCard(content());
    m_blackList = new SettingsRow(s.set_privacy_tip_4());
    m_blackList->setObjectName(QStringLiteral("setPrivacyBlackList"));
    second->addRow(m_blackList);
    column()->addWidget(second);
    column()->addStretch(1);

    // The target page is created on each click, not together with the hub. The switch pages read
    // the current user's record while being built, so each visit starts from the values held at
    // that moment.
    connect(m_search, &QAbstractButton::clicked, this, [this] {
        startDetached(RouterManager::navigateTo(this, new SetPrivacySearchMethod()), "SetPrivacy.search");
    });
    connect(m_addFriend, &QAbstractButton::clicked, this, [this] {
        startDetached(RouterManager::navigateTo(this, new SetPrivacyAddFriendMethod()),
                      "SetPrivacy.addFriend");
    });
    connect(m_blackList, &QAbstractButton::clicked, this, [this] {
        startDetached(RouterManager::navigateTo(this, new BlackList()), "SetPrivacy.blackList");
    });
}
