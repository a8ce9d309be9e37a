#pragma once

#include <QVariant>

#include <functional>

#include "app/views/chat/screen/chat_screen_base.h"

class AitTextEditingController;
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

    // The composer's mentions.
    AitTextEditingController *mentions() const { return m_mentions; }
    // The composer text as of its last change (an "@" typed at its end opens the member picker).
    const QString &lastText() const { return m_lastText; }
    void handleTextChanged(const QString &text);
    // The mention flow: the member picker, then one mention per picked member (or one of everyone).
    QCoro::Task<void> addAit();

protected:
    void rebuildTwin() override;
    void reactivateTwin() override;
    void onSystemBackTwin() override;
    void openSettings() override;
    void onComposerFocusGained() override;
    void sendCheckedText(const QString &text) override;
    void onComposerEdited(const QString &text) override { handleTextChanged(text); }
    void clearComposerAfterSend() override;
    void onComposerSetByScreen() override;
    // The message rules of a group: no quote of a call record or a group notice; the owner and the admins
    // revoke any message; the revoke notice names the revoker's role and the group.
    bool quoteAllowed(std::int64_t type) const override { return type != 13 && type != 20; }
    bool revokeAllowed(const ChatRecord &record) const override;
    void fillRevokeScope(RevokeMsgEntity &body) const override;
    QCoro::Task<bool> sendToConversation(QString content, std::int64_t type) override;
    std::int64_t reportKind() const override { return 2; }

private:
    AitTextEditingController *m_mentions = nullptr;
    QString m_lastText;
    QWidget *m_joinBanner = nullptr;
    QLabel *m_joinBannerText = nullptr;
    QLabel *m_notInGroup = nullptr;
    QLabel *m_muted = nullptr;
    QLabel *m_banned = nullptr;
};
