#pragma once

#include <QVariant>

#include <functional>

#include "app/views/chat/screen/chat_screen_base.h"

class QLabel;

// The one-to-one chat (a SessionEntity; chat type 0 in the message store). The service's notice
// conversations "10000", "10002" and "10011" are read-only: no settings, no input area, no focus.
class Chat : public ChatScreenBase {
    Q_OBJECT
public:
    // `argument` is the conversation; anything else opens the page without one.
    // `onClose` is given in the desktop pane only: leaving the screen calls it instead of popping a route.
    explicit Chat(QVariant argument = QVariant(), std::function<void()> onClose = {},
                  QWidget *parent = nullptr);
    ~Chat() override;

    bool isReadOnlyNoticeSession() const;
    QString titleText() const;
    // "你已把对方拉入黑名单" / "对方已把你拉入黑名单", hidden while neither side blocks.
    QLabel *blockNotice() const { return m_blockNotice; }

protected:
    void rebuildTwin() override;
    void reactivateTwin() override;
    void openSettings() override;
    void onComposerFocusGained() override;
    bool composerLocked() const override { return isReadOnlyNoticeSession(); }
    void sendCheckedText(const QString &text) override;
    // No quote of a call record or a live room card.
    bool quoteAllowed(std::int64_t type) const override { return type != 13 && type != 17; }
    QCoro::Task<bool> sendToConversation(QString content, std::int64_t type) override;
    std::int64_t reportKind() const override { return 0; }

private:
    QLabel *m_blockNotice = nullptr;
};
