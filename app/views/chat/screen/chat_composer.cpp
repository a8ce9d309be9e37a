// The composer half of the chat screens: the input row, the panel under it, the reply bar and sending text.
#include "app/views/chat/screen/chat_screen_base.h"

#include <QAbstractButton>
#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

#include "app/api/api_chat.h"
#include "app/components/elided_label.h"
#include "app/components/spin_kit_circle.h"
#include "app/http/base_response.h"
#include "app/theme/theme_constants.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/tinted_icon.h"
#include "app/views/chat/composer/composer_text_edit.h"
#include "app/views/chat/list/chat_message_list.h"
#include "app/views/chat/message_ext.h"
#include "app/views/chat/voice/voice_widget.h"
#include "app/views/chat/widget/chat_send_shortcut.h"
#include "app/views/chat/widget/emotion_data.h"
#include "app/views/chat/widget/render_emoji_widget.h"
#include "l10n/s.h"

namespace {
constexpr int kRowButton = 30;
constexpr int kRowIcon = 24;
constexpr int kSpinner = 20;
constexpr int kInputBoxMinHeight = 40;
constexpr int kEmojiPanelHeight = 250;
constexpr int kReplyCloseIcon = 16;

// One handler for all chat screens, created on first use, so it can be set before any screen
// exists. The returned reference lets the setter and the caller work on the same object; the two
// functions below follow the same pattern.
ChatScreenBase::ChooseActionHandler &chooseActionHandler()
{
    static ChatScreenBase::ChooseActionHandler handler;
    return handler;
}

ChatScreenBase::VoiceMessageSender &voiceMessageSender()
{
    static ChatScreenBase::VoiceMessageSender sender;
    return sender;
}

ChatScreenBase::ImageRetrier &imageRetrier()
{
    static ChatScreenBase::ImageRetrier retrier;
    return retrier;
}

QToolButton *rowButton(const QString &objectName, const QString &accessibleName, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setAccessibleName(accessibleName);
    button->setToolTip(accessibleName);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    // A click must not take the keyboard focus, or typing in the field would stop after each
    // button press.
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedSize(kRowButton, kRowButton);
    button->setIconSize(QSize(kRowIcon, kRowIcon));
    return button;
}

// A recording finished in a screen that may have closed meanwhile.
QCoro::Task<bool> sendVoiceFrom(QPointer<ChatScreenBase> screen, QString path, int seconds)
{
    if (!screen)
        co_return false;
    auto send = screen->sendVoiceMessage(std::move(path), seconds);
    co_return co_await std::move(send);
}

QString iconPath(const char *name)
{
    return QStringLiteral(":/assets/images/chat/%1.svg").arg(QLatin1String(name));
}
} // namespace

// Replaces the handler for the screens already open too, since it is looked up at each action. An
// empty handler leaves just a debug line per action.
void ChatScreenBase::setChooseActionHandler(ChooseActionHandler handler)
{
    chooseActionHandler() = std::move(handler);
}

// Without a sender, sendVoiceMessage answers false for every recording.
void ChatScreenBase::setVoiceMessageSender(VoiceMessageSender sender)
{
    voiceMessageSender() = std::move(sender);
}

// While no retrier is set, a retry on a failed image does nothing.
void ChatScreenBase::setImageRetrier(ImageRetrier retrier)
{
    imageRetrier() = std::move(retrier);
}

// ---------------------------------------------------------------- building

void ChatScreenBase::buildComposer(AitTextEditingController *mentions)
{
    // m_field marks the composer as built; a second call would otherwise add the widgets and
    // connections twice.
    if (m_field)
        return;
    m_plusOptions = chatPlusOptions(m_chatType == 0);

    // The input area must already have a QVBoxLayout: the cast is not checked.
    auto *area = static_cast<QVBoxLayout *>(m_inputArea->layout());
    area->setSpacing(0);

    auto *row = new QWidget(m_inputArea);
    row->setObjectName(QStringLiteral("chat-input-row"));
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(10, 8, 10, 8);
    rowLayout->setSpacing(8);

    m_voiceSwitch = rowButton(QStringLiteral("chat-voice-switch"), S::current()->general_voice_desc(), row);
    connect(m_voiceSwitch, &QToolButton::clicked, this, &ChatScreenBase::toggleVoiceMode);
    // Bottom alignment keeps the buttons on the lowest line when the input box grows taller than
    // they are.
    rowLayout->addWidget(m_voiceSwitch, 0, Qt::AlignBottom);

    // The input box: the text field, or the voice recorder in its place (the field keeps its text).
    // Only the shown one of the two counts for the box's height.
    m_inputBox = new QFrame(row);
    m_inputBox->setObjectName(QStringLiteral("chat-input-box"));
    m_inputBox->setMinimumHeight(kInputBoxMinHeight);
    auto *boxLayout = new QVBoxLayout(m_inputBox);
    boxLayout->setContentsMargins(8, 0, 8, 0);
    boxLayout->setSpacing(0);
    m_field = new ComposerTextEdit(m_inputBox);
    m_field->setObjectName(QStringLiteral("chat-composer-field"));
    // A null controller is allowed and leaves the field without one.
    if (mentions)
        m_field->setMentionController(mentions);
    boxLayout->addWidget(m_field, 0, Qt::AlignVCenter);
    QPointer<ChatScreenBase> self(this);
    m_voiceWidget = new VoiceWidget(
        [self](QString path, int seconds) { return sendVoiceFrom(self, std::move(path), seconds); },
        m_inputBox);
    boxLayout->addWidget(m_voiceWidget, 0, Qt::AlignVCenter);
    rowLayout->addWidget(m_inputBox, 1, Qt::AlignVCenter);

    new ChatSendShortcut(
        m_field,
        [self] {
            if (self)
                startDetached(self->handleSubmit(), "ChatScreen.handleSubmit");
        },
        m_field);
    // Both signals redraw, which recolours the send button as the text becomes empty or not; only
    // the edited signal also hands the text to onComposerEdited.
    connect(m_field, &ComposerTextEdit::composerTextChanged, this, &ChatScreenBase::rebuildComposer);
    connect(m_field, &ComposerTextEdit::edited, this, [this](const QString &text) {
        rebuildComposer();
        onComposerEdited(text);
    });

    m_emojiButton = rowButton(QStringLiteral("chat-emoji-button"), S::current()->chat_emoji(), row);
    // The sending test stands here because handleEmojiChooseState itself checks just the lock, and
    // the panel should not change while a text is being checked.
    connect(m_emojiButton, &QToolButton::clicked, this, [this] {
        if (!m_sending)
            handleEmojiChooseState(0);
    });
    rowLayout->addWidget(m_emojiButton, 0, Qt::AlignBottom);

    m_plusButton = rowButton(QStringLiteral("chat-plus-button"), S::current()->live_set_title(), row);
    connect(m_plusButton, &QToolButton::clicked, this, [this] {
        if (!m_sending)
            handleEmojiChooseState(1);
    });
    rowLayout->addWidget(m_plusButton, 0, Qt::AlignBottom);

    // The send button, or in its place a small spinner while the check runs.
    auto *sendSlot = new QStackedWidget(row);
    sendSlot->setObjectName(QStringLiteral("chat-send-slot"));
    // The fixed size keeps the row from shifting when the button and the spinner swap.
    sendSlot->setFixedSize(kRowButton, kRowButton);
    m_sendButton = rowButton(QStringLiteral("chat-send-button"), S::current()->contact_info_operate_add_sure(), sendSlot);
    connect(m_sendButton, &QToolButton::clicked, this, [self] {
        if (self)
            startDetached(self->handleSubmit(), "ChatScreen.handleSubmit");
    });
    // The order of adding matters: the button becomes page 0 and the spinner box page 1, the
    // numbers rebuildComposer selects. The button must also stay a direct child of the stack,
    // which rebuildComposer finds through parentWidget().
    sendSlot->addWidget(m_sendButton);
    auto *spinnerBox = new QWidget(sendSlot);
    auto *spinnerLayout = new QHBoxLayout(spinnerBox);
    spinnerLayout->setContentsMargins(0, 0, 0, 0);
    m_sendSpinner = new SpinKitCircle(theme_constants::accentColor, kSpinner, 1200, spinnerBox);
    m_sendSpinner->setObjectName(QStringLiteral("chat-send-spinner"));
    spinnerLayout->addWidget(m_sendSpinner, 0, Qt::AlignCenter);
    sendSlot->addWidget(spinnerBox);
    rowLayout->addWidget(sendSlot, 0, Qt::AlignBottom);
    area->addWidget(row);

    // The panel under the row: the emoji grid in a box 250 high, or the action bar. Both stay built, so the
    // emoji grid keeps its scroll position while the screen lives.
    m_panel = new QWidget(m_inputArea);
    m_panel->setObjectName(QStringLiteral("chat-composer-panel"));
    auto *panelLayout = new QVBoxLayout(m_panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->setSpacing(0);
    m_emojiPanel = new RenderEmojiWidget(emotionData(), m_panel);
    m_emojiPanel->setFixedHeight(kEmojiPanelHeight);
    // Tapping the panels leaves the keyboard focus where it is (in the field, typing goes on).
    m_emojiPanel->setFocusPolicy(Qt::NoFocus);
    m_emojiPanel->scrollArea()->setFocusPolicy(Qt::NoFocus);
    connect(m_emojiPanel, &RenderEmojiWidget::emojiChosen, this, &ChatScreenBase::handleEmojiClick);
    connect(m_emojiPanel, &RenderEmojiWidget::pictureChosen, this, &ChatScreenBase::handleGIFClick);
    panelLayout->addWidget(m_emojiPanel);
    m_actionsBar = new DesktopChatActions(m_plusOptions, m_panel);
    for (QAbstractButton *button : m_actionsBar->buttons())
        button->setFocusPolicy(Qt::NoFocus);
    connect(m_actionsBar, &DesktopChatActions::actionChosen, this, &ChatScreenBase::handleChooseAction);
    panelLayout->addWidget(m_actionsBar);
    area->addWidget(m_panel);

    // Has to come before the first rebuildComposer, which uses the close button and the reply text
    // without a null check.
    buildReplyBar();

    // The list's rows put a revoked text back into the composer and open the message menu.
    ChatListParams params;
    // The callbacks are handed to the list, so they hold a guarded pointer and do nothing once the
    // screen is gone.
    params.onReEdit = [self](const QString &text) {
        if (self)
            self->reEdit(text);
    };
    params.onLongPressMenu = [self](const ChatRecord &record, const QRect &rect) {
        if (self)
            self->contextMenuDialog(record, rect);
    };
    params.isMultiSelect = m_multiSelect;
    // A failed image's "重试" starts a new upload attempt.
    params.onRetryImage = [self](const ChatRecord &record) {
        if (self && imageRetrier())
            imageRetrier()(self, record);
    };
    m_list->setParams(params);

    // With no theme manager the composer is still drawn, from the fallback theme, but gets no
    // redraw on a theme change.
    if (ThemeManager *manager = ThemeManager::instance())
        connect(manager, &ThemeManager::changed, this, &ChatScreenBase::rebuildComposer);
    // The first pass gives the buttons their icons and hides what the current state does not show;
    // until then both the field and the recorder count as visible.
    rebuildComposer();
}

void ChatScreenBase::buildReplyBar()
{
    auto *layout = new QHBoxLayout(m_replyBarSlot);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->setSpacing(6);
    m_replyClose = rowButton(QStringLiteral("chat-reply-close"), S::current()->cancel(), m_replyBarSlot);
    // Overrides the 30 pixel size that rowButton sets, so the bar stays lower than the input row.
    m_replyClose->setFixedSize(24, 24);
    m_replyClose->setIconSize(QSize(kReplyCloseIcon, kReplyCloseIcon));
    connect(m_replyClose, &QToolButton::clicked, this, &ChatScreenBase::closeReply);
    layout->addWidget(m_replyClose);
    m_replyText = new ElidedLabel(m_replyBarSlot);
    m_replyText->setObjectName(QStringLiteral("chat-reply-text"));
    // The quoted text comes from a message; as plain text, any markup in it is shown literally and
    // not rendered.
    m_replyText->setTextFormat(Qt::PlainText);
    // With the width hint ignored, a long quote is cut to the space left and does not widen the
    // window.
    m_replyText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(m_replyText, 1);
}

// Any text, even a single space, gives the accent colour, in step with handleSubmit, which refuses
// only an empty text.
QColor ChatScreenBase::sendIconColor() const
{
    if (m_field && !m_field->text().isEmpty())
        return theme_constants::accentColor;
    return ThemeManager::currentOrFallbackTheme().appBarForeground;
}

// Carries the state fields (voice mode, panel, sending, reply) over to the widgets and changes
// none of them, so it can run any number of times. Code that changes one of these fields has to
// trigger a rebuild afterwards, or the screen keeps showing the old state.
void ChatScreenBase::rebuildComposer()
{
    // A theme change or rebuild may come before buildComposer has run; there is nothing to draw
    // then.
    if (!m_field)
        return;
    const AppTheme theme = ThemeManager::currentOrFallbackTheme();
    const qreal dpr = devicePixelRatioF();
    const QColor iconColor = theme.onSurface;

    m_voiceSwitch->setIcon(tinted_icon::of(iconPath(m_voiceMode ? "composer_keyboard" : "composer_voice"),
                                           iconColor, kRowIcon, dpr));
    m_voiceSwitch->setAccessibleName(m_voiceMode ? S::current()->chat_keyboard() : S::current()->general_voice_desc());
    m_emojiButton->setIcon(tinted_icon::of(iconPath("composer_emoji"), iconColor, kRowIcon, dpr));
    m_plusButton->setIcon(tinted_icon::of(iconPath("composer_plus"), iconColor, kRowIcon, dpr));
    m_sendButton->setIcon(tinted_icon::of(iconPath("composer_send"), sendIconColor(), kRowIcon, dpr));
    m_replyClose->setIcon(tinted_icon::of(iconPath("composer_close"), iconColor, kReplyCloseIcon, dpr));

    m_field->setVisible(!m_voiceMode);
    m_voiceWidget->setVisible(m_voiceMode);
    // The recorder fills the box edge to edge; the field sits inside a margin.
    m_inputBox->layout()->setContentsMargins(m_voiceMode ? QMargins() : QMargins(8, 0, 8, 0));
    const QString boxStyle =
        QStringLiteral("#chat-input-box { background: %1; border-radius: 8px; }").arg(theme.card.name());
    // This runs on each text change, and setting a style sheet makes Qt restyle the box and its
    // children, so it is set only when the colour differs.
    if (m_inputBox->styleSheet() != boxStyle)
        m_inputBox->setStyleSheet(boxStyle);
    // Locked during the check: text typed meanwhile would be wiped by the clearing that follows a
    // successful send.
    m_field->setReadOnly(m_sending);
    auto *sendSlot = static_cast<QStackedWidget *>(m_sendButton->parentWidget());
    sendSlot->setCurrentIndex(m_sending ? 1 : 0);

    // Kind 0 is the emoji grid and kind 1 the action bar. Their own flags are set even while the
    // panel is closed; the hidden parent keeps both out of sight.
    m_panel->setVisible(m_panelOpen);
    m_emojiPanel->setVisible(m_panelKind == 0);
    m_actionsBar->setVisible(m_panelKind == 1);

    const bool showReply = m_replying && m_replyRecord;
    if (showReply) {
        const ChatRecord &quoted = *m_replyRecord;
        // A quoted record without text or type is previewed as an empty text of type 0.
        const QString preview = MessageExt::parseMessageContentPreview(quoted.text.value_or(QString()),
                                                                       quoted.msgType.value_or(0));
        m_replyText->setText(S::current()->long_click_msg_replay() + QLatin1Char(' ') +
                             quoted.senderDisplayName.value_or(QString()) + QLatin1Char(' ') + preview);
    }
    m_replyBarSlot->setVisible(showReply);
}

// ---------------------------------------------------------------- panels, focus and voice

void ChatScreenBase::handleEmojiChooseState(int kind)
{
    // Opens the panel with the given kind and leaves voice mode. Asking for the kind already shown
    // keeps the panel open; it is toggleVoiceMode that closes it.
    if (composerLocked())
        return;
    hideKeyboard();
    m_panelOpen = true;
    m_panelKind = kind;
    m_voiceMode = false;
    rebuild();
    startDetached(scrollToBottom(), "ChatScreen.scrollToBottom");
}

void ChatScreenBase::handleEmojiClick(const QString &emoji)
{
    insertTextAtCursor(emoji);
}

void ChatScreenBase::handleGIFClick(const QString &path)
{
    Q_UNUSED(path);
}

void ChatScreenBase::insertTextAtCursor(const QString &text)
{
    if (!m_field)
        return;
    m_field->insertTextAtCursor(text);
    // Tells the screen that the text was changed by code and not by typing.
    onComposerSetByScreen();
}

void ChatScreenBase::hideKeyboard()
{
    // Only focus inside the input area is dropped; a focused widget elsewhere in the screen keeps
    // it.
    if (QWidget *focused = focusWidget(); focused && m_inputArea->isAncestorOf(focused))
        focused->clearFocus();
}

// Closes the panel in both directions. Going back to text puts the cursor in the field, but only
// after the rebuild has made the field visible, and not while the composer is locked.
void ChatScreenBase::toggleVoiceMode()
{
    m_panelOpen = false;
    m_voiceMode = !m_voiceMode;
    rebuild();
    if (m_voiceMode)
        hideKeyboard();
    else if (m_field && !composerLocked())
        m_field->setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------- reply and re-edit

void ChatScreenBase::startReply(const ChatRecord &record)
{
    m_replyRecord = record;
    m_replying = true;
    rebuild();
    // The user quotes to write an answer: the next key goes into the field.
    focusComposerField();
}

void ChatScreenBase::closeReply()
{
    m_replying = false;
    m_replyRecord.reset();
    rebuild();
}

// Replaces whatever is in the field, a half-typed draft included, and does not add to it.
void ChatScreenBase::reEdit(const QString &text)
{
    if (m_field)
        m_field->setComposerText(text);
    onComposerSetByScreen();
    rebuild();
    focusComposerField();
}

void ChatScreenBase::focusComposerField()
{
    if (!m_field || composerLocked())
        return;
    // The field is hidden in voice mode and a hidden widget cannot take the focus, so the mode is
    // left first. A locked composer has returned above and keeps its mode.
    if (m_voiceMode) {
        m_voiceMode = false;
        rebuild();
    }
    m_field->setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------- actions and voice messages

void ChatScreenBase::handleChooseAction(const QString &key)
{
    if (const ChooseActionHandler &handler = chooseActionHandler())
        handler(this, key);
    else
        qDebug().noquote() << "ChatScreen: no handler for the action" << key;
}

QCoro::Task<bool> ChatScreenBase::sendVoiceMessage(QString path, int seconds)
{
    // Works on a copy, so that a sender set while this one is suspended does not destroy the
    // function still running.
    const VoiceMessageSender sender = voiceMessageSender();
    if (!sender)
        co_return false;
    auto send = sender(this, std::move(path), seconds);
    co_return co_await std::move(send);
}

// ---------------------------------------------------------------- sending

void ChatScreenBase::clearComposerAfterSend()
{
    // Needs a built composer; handleSubmit has checked m_field before it gets here.
    m_field->clearComposer();
}

QCoro::Task<void> ChatScreenBase::handleSubmit()
{
    // m_sending turns away a second Enter or click while the first text is still being checked, so
    // one text is not sent twice.
    if (!m_field || composerLocked() || m_sending)
        co_return;
    // Sent exactly as typed: a text of spaces goes out too.
    const QString text = m_field->text();
    if (text.isEmpty())
        co_return;
    // The coroutine may resume after the screen has been deleted, so each step after the await
    // depends on this pointer and not on `this`.
    QPointer<ChatScreenBase> self(this);
    // Set before the first suspension, otherwise a second submit could slip in between.
    m_sending = true;
    rebuild();
    try {
        auto check = ApiChat::instance().checkMessageSafe(text, 0, conversationId());
        const BaseResponse answer = co_await std::move(check);
        // A screen closed during the check sends nothing and touches nothing.
        if (!self)
            co_return;
        if (!answer.isSuccess()) {
            // Refused, or the request failed: the request layer has said why; text and reply stay.
            m_sending = false;
            rebuild();
            co_return;
        }
        // The text goes out before the field is cleared. The sending flag stays set through both
        // and through the first redraw, so no other submit can start halfway.
        sendCheckedText(text);
        clearComposerAfterSend();
        rebuild();
        startDetached(scrollToBottom(), "ChatScreen.scrollToBottom");
        m_sending = false;
        rebuild();
    } catch (...) {
        // Whatever was thrown, the spinner must not stay and the field must become editable again,
        // provided the screen still exists. The exception then goes on to the caller.
        if (self) {
            m_sending = false;
            rebuild();
        }
        throw;
    }
}
