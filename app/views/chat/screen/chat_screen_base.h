#pragma once

#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "app/router/desktop_chat_route.h"
#include "app/views/chat/entity/chat_record.h"
#include "app/views/chat/widget/desktop_chat_actions.h"
#include "app/views/message/session_entity.h"

class AitTextEditingController;
class PopupMenu;
class RevokeMsgEntity;
class ChatMessageList;
class ComposerTextEdit;
class FNavBar;
class Navigator;
class QAbstractButton;
class QFrame;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class RenderEmojiWidget;
class VoiceWidget;

// What the one-to-one and the group chat screen share: the frame (title bar, retry button, message area,
// reply and multi-select bar slots, notices, input area), opening and closing a conversation in the message
// store, the history loads and the list's position. The twins differ in the order of their set-up steps,
// the chat type, the title and settings button, the notices and the rule that shows the input area; they
// give those through the virtual hooks below and run the set-up steps in their constructors.
//
// Every delayed step (timers, the step after the frame, replies) first asks `canUpdateConversation()`:
// a screen left behind by the desktop pane, by another conversation or by an account switch changes
// nothing. Timers run on ui_clock, so tests move time by hand.
class ChatScreenBase : public QWidget, public DesktopChatRoute {
    Q_OBJECT
public:
    // After opening, the unread count is reset this much later (the screen may be replaced at once).
    static constexpr std::chrono::milliseconds kUnreadResetDelay{200};
    // A change of the shrink-wrap flag waits this long, so a list growing row by row does not flicker.
    static constexpr std::chrono::milliseconds kShrinkWrapDelay{200};
    // How far past the newest end a pull loads newer rows: only for a conversation opened at a message.
    static constexpr int kNewerPullDistance = 60;

    ~ChatScreenBase() override;

    // The route argument as given, and the conversation read from it (an empty record for anything else).
    const QVariant &argument() const { return m_argument; }
    std::optional<SessionEntity> workspaceSession() const override;
    const std::function<void()> &onClose() const { return m_onClose; }
    bool isPaneMode() const { return bool(m_onClose); }
    const SessionEntity &conversation() const { return m_conversation; }
    QString conversationId() const { return m_conversation.idText(); }
    // 0 one-to-one, 2 group: the chat type this screen opens its conversation with.
    int screenChatType() const { return m_chatType; }

    // The guards.
    bool isActiveConversation() const;
    static bool isCurrentOwner(const std::optional<QString> &owner);
    bool canUpdateConversation() const;
    const std::optional<QString> &conversationOwner() const { return m_conversationOwner; }

    // State.
    bool historyLoaded() const { return m_historyLoaded; }
    bool historyLoading() const { return m_historyLoading; }
    bool historyFailed() const { return m_historyFailed; }
    bool shrinkWrap() const { return m_shrinkWrap; }
    std::optional<int> firstViewportHeight() const { return m_firstViewportHeight; }
    bool routeCurrent() const { return m_routeCurrent; }
    std::optional<qreal> coveredScrollOffset() const { return m_coveredScrollOffset; }
    bool multiSelect() const { return m_multiSelect; }
    bool panelOpen() const { return m_panelOpen; }
    bool voiceMode() const { return m_voiceMode; }
    // Composer state: which panel (0 emoji, 1 actions), a text send waiting for the content check, the quoted
    // message of the reply bar.
    int panelKind() const { return m_panelKind; }
    bool sending() const { return m_sending; }
    bool replying() const { return m_replying; }
    const std::optional<ChatRecord> &replyRecord() const { return m_replyRecord; }
    // The "+" panel's entries, built once with the catalogue texts of the locale at the screen's creation.
    const QList<ChatActionOption> &plusOptions() const { return m_plusOptions; }

    // The first history page, once (the newest page, or the page around `fp` when the conversation has one).
    QCoro::Task<void> loadInitialHistory();
    // The list's loader: 2 the next older page, 3 the next newer one (keeping the rows on screen in place).
    QCoro::Task<void> loadHistoryPage(int direction);
    // The IM connection changed.
    void onSocketReady();
    // The list's metrics changed: keeps the shrink-wrap flag right.
    void onHeaderChange();
    // Runs at the start of every rebuild: saves the offset when covered, re-activates when uncovered.
    void trackCoveredScroll();
    QCoro::Task<void> scrollToBottom();
    // A press in the message area: the composer lets go of the focus and the panel closes.
    void handleClickChatArea();
    // The title bar's back button.
    void goBack();
    // The navigator tried to pop the screen's route (a system back in route mode).
    void onSystemBack();
    // Re-reads everything the body shows.
    void rebuild();

    // Where the message list sits; the chat background goes around it here.
    QWidget *messageArea() const { return m_messageArea; }
    ChatMessageList *messageList() const { return m_list; }
    FNavBar *navBar() const { return m_navBar; }
    QPushButton *retryButton() const { return m_retryButton; }
    QWidget *replyBarSlot() const { return m_replyBarSlot; }
    QWidget *multiSelectBarSlot() const { return m_multiSelectBarSlot; }
    // The composer's place: shown only while the input-area rule of the twin holds.
    QWidget *inputArea() const { return m_inputArea; }
    // The settings button of the title bar (null while the title bar shows none).
    QWidget *settingsButton() const;

    // The composer's parts.
    ComposerTextEdit *composerField() const { return m_field; }
    QToolButton *voiceSwitch() const { return m_voiceSwitch; }
    QToolButton *emojiButton() const { return m_emojiButton; }
    QToolButton *plusButton() const { return m_plusButton; }
    QToolButton *sendButton() const { return m_sendButton; }
    VoiceWidget *voiceWidget() const { return m_voiceWidget; }
    RenderEmojiWidget *emojiPanel() const { return m_emojiPanel; }
    DesktopChatActions *actionsBar() const { return m_actionsBar; }
    QWidget *composerPanel() const { return m_panel; }
    QLabel *replyText() const { return m_replyText; }
    QToolButton *replyCloseButton() const { return m_replyClose; }
    // The send icon's colour: the accent blue with text, the title bar's foreground colour without.
    QColor sendIconColor() const;

    // Sends the composer's text: the guards, the service's content check, then the twin's message.
    QCoro::Task<void> handleSubmit();
    // Opens the panel of that kind (0 emoji, 1 actions), leaving voice mode.
    void handleEmojiChooseState(int kind);
    void handleEmojiClick(const QString &emoji);
    // Picture entries of the emoji panel: nothing.
    void handleGIFClick(const QString &path);
    // Inserts at the caret (see ComposerTextEdit::insertTextAtCursor).
    void insertTextAtCursor(const QString &text);
    // The composer lets go of the keyboard focus.
    void hideKeyboard();
    // The voice switch: closes the panel, toggles voice mode, moves the focus.
    void toggleVoiceMode();
    // The reply bar: the long-press menu's quote starts it, its close button ends it.
    void startReply(const ChatRecord &record);
    void closeReply();
    // A revoked text put back: the composer's whole text is replaced.
    void reEdit(const QString &text);
    // The text field takes the keyboard focus (leaving voice mode); not while the composer is locked.
    void focusComposerField();
    // An entry of the "+" panel.
    void handleChooseAction(const QString &key);
    // A finished voice recording; false when it was not sent.
    QCoro::Task<bool> sendVoiceMessage(QString path, int seconds);

    // The message actions (chat_message_actions.cpp). The long-press menu of `record` at `anchor` (the row's
    // content, window coordinates); nothing in multi-select mode.
    void contextMenuDialog(const ChatRecord &record, const QRect &anchor);
    // The menu's action ids for `record`, in id order: 1 copy, 2 forward, 3 collect, 4 delete,
    // 5 multi-select, 6 quote, 7 revoke, 8 report.
    QList<int> messageMenuActions(const ChatRecord &record) const;
    // What a tap on the menu's entry `action` does with `record`.
    void handleMenuAction(const ChatRecord &record, int action);
    // Asks the service to revoke `record`; on its consent announces the revoke and drops the message here.
    QCoro::Task<void> handleRevokeMessage(ChatRecord record);
    // The multi-select bar: 1 forward one by one, 2 merged forward, 3 delete, 4 cancel, 5 report.
    void selectOperation(int operation);
    // Turns multi-select on (the rows get check marks, the bar replaces the composer).
    void enterMultiSelect();
    // Turns it off and clears every check mark, in one rebuild.
    void leaveMultiSelect();
    // The menu on screen now (null when none).
    PopupMenu *openMenu() const;
    // The bar's button of `operation` (null before the bar was built).
    QAbstractButton *multiSelectButton(int operation) const;

    // What the "+" panel's entries and finished voice recordings do (the message sending installs them).
    using ChooseActionHandler = std::function<void(ChatScreenBase *screen, const QString &key)>;
    static void setChooseActionHandler(ChooseActionHandler handler);
    using VoiceMessageSender =
        std::function<QCoro::Task<bool>(ChatScreenBase *screen, QString path, int seconds)>;
    static void setVoiceMessageSender(VoiceMessageSender sender);

    // Pending image messages restored on opening are uploaded through this (the media sending fills it).
    using PendingImageUploader = std::function<void(ChatScreenBase *screen, const ChatRecord &record)>;
    static void setPendingImageUploader(PendingImageUploader uploader);
    // The "重试" of a failed image row (the media sending fills it).
    using ImageRetrier = std::function<void(ChatScreenBase *screen, const ChatRecord &record)>;
    static void setImageRetrier(ImageRetrier retrier);

protected:
    ChatScreenBase(QVariant argument, std::function<void()> onClose, int chatType, QWidget *parent);

    // Set-up steps; each twin runs them in its own order. Nothing runs for a conversation without id.
    bool hasConversationId() const { return !conversationId().isEmpty(); }
    void recordOwner();
    void scheduleUnreadReset();
    void startCheckSessionId();
    void listenToHeader();
    void clearMessageList();
    void makeOpenConversation();
    void listenToSocket();
    void startInitialLoadAndResume();
    void sendReceiptIfConnected();

    // The twin's part of a rebuild: title, settings button, banners, notices, the input-area rule.
    virtual void rebuildTwin() = 0;
    // Uncovered in the pane after another screen took the open conversation: the twin's extra reload.
    virtual void reactivateTwin() = 0;
    // A system back in route mode, after the open conversation was cleared.
    virtual void onSystemBackTwin() {}
    // Opens the twin's settings page.
    virtual void openSettings() = 0;
    // A widget of the input area (the composer) took the keyboard focus.
    virtual void onComposerFocusGained() {}
    void listenToComposerFocus();

    // Builds the composer into the input area and the reply bar (the twin's constructor, first thing);
    // `mentions` is the group's controller (owned by the screen), none for a plain text.
    void buildComposer(AitTextEditingController *mentions);
    // No sending and no panels (the one-to-one screen's read-only notice conversations).
    virtual bool composerLocked() const { return false; }
    // The message of a checked text: the reply to `replyRecord()` or the plain (or mention) message; started,
    // not awaited. The reply bar closes after a reply.
    virtual void sendCheckedText(const QString &text) = 0;
    // An edit of the composer's text by the user (after the screen rebuilt).
    virtual void onComposerEdited(const QString &text) { Q_UNUSED(text); }
    // The screen itself changed the composer's text (an emoji, a re-edit).
    virtual void onComposerSetByScreen() {}
    // The composer after a send: empty, caret at 0, no mentions.
    virtual void clearComposerAfterSend();

    // The twins' message rules: whether the menu offers a quote of a message of `type`; whether the user may
    // revoke `record` (the base: their own message inside the revoke window); the revoker's role and the
    // conversation in the revoke notice; a message to the open conversation; the report kind (0 a user,
    // 2 a group).
    virtual bool quoteAllowed(std::int64_t type) const = 0;
    virtual bool revokeAllowed(const ChatRecord &record) const;
    virtual void fillRevokeScope(RevokeMsgEntity &body) const;
    virtual QCoro::Task<bool> sendToConversation(QString content, std::int64_t type) = 0;
    virtual std::int64_t reportKind() const = 0;

    // The body, for the twins: a place above the retry button (banners) and the notice lines.
    QVBoxLayout *bannerLayout() const { return m_bannerLayout; }
    QVBoxLayout *noticeLayout() const { return m_noticeLayout; }
    // Shows or hides the settings button in the title bar.
    void setSettingsShown(bool shown);
    // A grey notice line at the 16 size.
    QLabel *makeNotice(const QString &objectName);

    void setPanelOpen(bool open) { m_panelOpen = open; }
    void setVoiceMode(bool on) { m_voiceMode = on; }

    bool event(QEvent *event) override;

private:
    bool routeIsCurrent() const;
    void watchNavigator();
    void applyShrinkWrap(bool fits);
    void reactivate();
    void resetUnread();
    // Returning to the screen (a covering page went): the composer takes the keyboard focus back.
    void restoreComposerFocus();
    // The window became active again: unread messages of this conversation are read.
    void readOnReturn();
    QCoro::Task<void> resumePendingMedia();
    void rebuildComposer();
    void buildReplyBar();
    void buildMultiSelectBar();
    void rebuildMultiSelectBar();

    QVariant m_argument;
    std::function<void()> m_onClose;
    SessionEntity m_conversation;
    int m_chatType = 0;
    // The conversation whose loaded messages this screen keeps alive (empty without a conversation): the
    // last screen of a conversation to go releases them.
    QString m_heldConversation;

    std::optional<QString> m_conversationOwner;
    bool m_ownerRecorded = false;
    bool m_historyLoaded = false;
    bool m_historyLoading = false;
    bool m_historyFailed = false;
    bool m_shrinkWrap = true;
    std::optional<int> m_firstViewportHeight;
    bool m_routeCurrent = true;
    std::optional<qreal> m_coveredScrollOffset;
    bool m_multiSelect = false;
    bool m_panelOpen = false;
    bool m_voiceMode = false;
    bool m_resumingMedia = false;
    bool m_listenHeader = false;
    bool m_listenSocket = false;
    // The list has been laid out once: a covered (hidden) list still knows its offset.
    bool m_listPositioned = false;
    bool m_inRebuild = false;
    bool m_restoringFocus = false;

    QPointer<Navigator> m_navigator;
    // Held to be cut without reading m_navigator: while the navigator is being destroyed it is no
    // longer a Navigator, and the screen goes with it.
    QMetaObject::Connection m_stackChangedConnection;
    QMetaObject::Connection m_userPopRefusedConnection;
    FNavBar *m_navBar = nullptr;
    QWidget *m_settingsButton = nullptr;
    QVBoxLayout *m_bannerLayout = nullptr;
    QPushButton *m_retryButton = nullptr;
    QWidget *m_messageArea = nullptr;
    ChatMessageList *m_list = nullptr;
    QWidget *m_replyBarSlot = nullptr;
    QWidget *m_multiSelectBarSlot = nullptr;
    QVBoxLayout *m_noticeLayout = nullptr;
    QWidget *m_inputArea = nullptr;

    // The composer.
    int m_panelKind = 0;
    bool m_sending = false;
    bool m_replying = false;
    std::optional<ChatRecord> m_replyRecord;
    QList<ChatActionOption> m_plusOptions;
    ComposerTextEdit *m_field = nullptr;
    QFrame *m_inputBox = nullptr;
    VoiceWidget *m_voiceWidget = nullptr;
    QToolButton *m_voiceSwitch = nullptr;
    QToolButton *m_emojiButton = nullptr;
    QToolButton *m_plusButton = nullptr;
    QToolButton *m_sendButton = nullptr;
    QWidget *m_sendSpinner = nullptr;
    QWidget *m_panel = nullptr;
    RenderEmojiWidget *m_emojiPanel = nullptr;
    DesktopChatActions *m_actionsBar = nullptr;
    QLabel *m_replyText = nullptr;
    QToolButton *m_replyClose = nullptr;

    // The message actions.
    QPointer<PopupMenu> m_menu;
    QList<QToolButton *> m_multiSelectButtons; // in the bar's order
    bool m_listMultiSelect = false;            // what the list's rows were last told
};
