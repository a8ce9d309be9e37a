#pragma once

#include <QPointer>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

#include "app/views/my/set/widgets/settings_scroll_page.h"

class AutoReplyContentDialog;
class ChatSettingSwitch;
class ConfirmDialog;
class QLabel;
class QPushButton;
class SettingsRow;

// The VIP member's automatic reply: a switch, the reply's text with its editor, and the way to the chat
// bubbles. The page shows the current record at once and the service's stored text when it arrives. Each
// change is sent on its own; the page and the record change only after the service took it, so the switch
// always shows the stored state (a refused change springs back). A change made while another is on its
// way is sent when that one is answered.
class AutoReplySettingPage : public SettingsScrollPage {
    Q_OBJECT
public:
    explicit AutoReplySettingPage(QWidget *parent = nullptr);

    bool enabled() const { return m_enabled; }
    QString content() const { return m_content; }
    bool loading() const { return m_loading; }

    // The switch asks for `wanted`. Turning on needs a VIP member (else the VIP dialog); nothing is sent
    // without an own user id.
    QCoro::Task<void> changeStatus(bool wanted);
    // The link "设置": the editor, then the trimmed non-empty text is saved with the current switch state.
    QCoro::Task<void> editContent();
    // Saves `text` as it is (the editor trims it first).
    QCoro::Task<void> saveContent(QString text);
    void openBubbles();

    ChatSettingSwitch *statusSwitch() const { return m_switch; }
    QLabel *contentLabel() const { return m_contentLabel; }
    QPushButton *editLink() const { return m_edit; }
    SettingsRow *bubbleRow() const { return m_bubbles; }
    // The dialogs while they are open.
    ConfirmDialog *vipDialog() const;
    AutoReplyContentDialog *contentDialog() const;

    // A VIP member by the record's userVip: a whole number above 0.
    static bool isVipMember(const std::optional<QString> &userVip);

signals:
    // The stored reply was asked for and the page shows what it gives.
    void replyLoaded();
    // A change (switch or text) was answered.
    void changeFinished(bool stored);

private:
    QCoro::Task<void> loadReply();
    // Sends the wishes not yet sent, one update after the other.
    QCoro::Task<void> sendWishes();
    void showState();
    void openVipDialog();

    bool m_enabled = false;
    QString m_content;
    bool m_loading = true;
    bool m_changing = false;
    std::optional<bool> m_wantedStatus;
    std::optional<QString> m_wantedContent;
    ChatSettingSwitch *m_switch = nullptr;
    QLabel *m_contentLabel = nullptr;
    QPushButton *m_edit = nullptr;
    SettingsRow *m_bubbles = nullptr;
    QPointer<ConfirmDialog> m_vipDialog;
    QPointer<AutoReplyContentDialog> m_contentDialog;
};
