#pragma once

#include "app/views/my/set/widgets/settings_scroll_page.h"

class SettingsRow;

// The privacy hub: who may find the user, who may add the user, and the black list.
class SetPrivacy : public SettingsScrollPage {
    Q_OBJECT
public:
    explicit SetPrivacy(QWidget *parent = nullptr);

    SettingsRow *searchRow() const { return m_search; }
    SettingsRow *addFriendRow() const { return m_addFriend; }
    SettingsRow *blackListRow() const { return m_blackList; }

private:
    SettingsRow *m_search = nullptr;
    SettingsRow *m_addFriend = nullptr;
    SettingsRow *m_blackList = nullptr;
};
