#pragma once

#include "app/components/placeholder_page.h"

class SettingsRow;

// The VIP page. It stands in until its subsystem is built; of its privileges it already offers the
// automatic reply.
class VipView : public PlaceholderPage {
    Q_OBJECT
public:
    explicit VipView(QWidget *parent = nullptr);

    // The privilege entry "自动回复".
    SettingsRow *autoReplyEntry() const { return m_autoReply; }
    // Opens the auto-reply settings for a member (userVip present and not "0"); anyone else is told to
    // become one.
    void openAutoReply();

private:
    SettingsRow *m_autoReply = nullptr;
};
