#pragma once

#include "app/components/placeholder_page.h"

// The friend requests. It stands in until its subsystem is built.
class NewFriends : public PlaceholderPage {
    Q_OBJECT
public:
    explicit NewFriends(bool desktopPane = false, QWidget *parent = nullptr);

    bool desktopPane() const { return m_desktopPane; }

private:
    bool m_desktopPane = false;
};
