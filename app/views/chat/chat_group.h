#pragma once

#include <QVariant>

#include <functional>

#include "app/views/chat/screen/chat_screen_base.h"

class QLabel;
class QWidget;

// The group chat (a SessionEntity; chat type 2 in the message store). The open group's state in GroupVm
// decides the settings button, the notices and the input area.
class ChatGroup : public ChatScreenBase {
    Q_OBJECT
public:
    // `argument` is the conversation; anything else opens the page without one.
    // `onClose` is given in the desktop pane only: leaving the screen calls it instead of popping a route.
    explicit ChatGroup(QVariant argument = QVariant(), std::function<void()> onClose = {},
                       QWidget *parent = nullptr);
    ~ChatGroup() override;

    QString titleText() const;
    // The join-approval banner ("新邀进群申请(N)"), shown while the conversation has pending invitations.
    QWidget *joinBanner() const { return m_joinBanner; }
    QLabel *joinBannerText() const { return m_joinBannerText; }
    QLabel *notInGroupNotice() const { return m_notInGroup; }
    QLabel *mutedNotice() const { return m_muted; }
    QLabel *bannedNotice() const { return m_banned; }
    // Sets the pending count to 0 and opens the approval page.
    void openJoinApprovals();

protected:
    void rebuildTwin() override;
    void reactivateTwin() override;
    void onSystemBackTwin() override;
    void openSettings() override;
    void onComposerFocusGained() override;

private:
    QWidget *m_joinBanner = nullptr;
    QLabel *m_joinBannerText = nullptr;
    QLabel *m_notInGroup = nullptr;
    QLabel *m_muted = nullptr;
    QLabel *m_banned = nullptr;
};
