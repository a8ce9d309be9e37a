#include "app/views/chat/screen/chat_screen_base.h"

#include "app/views/chat/background/chat_background_surface.h"

#include <QApplication>
#include <QDebug>
#include <QEvent>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <QCoro/QCoroTimer>

#include <algorithm>
#include <exception>

#include "app/api/api_message.h"
#include "app/components/f_nav_bar.h"
#include "app/im/global_web_socket_vm.h"
#include "app/provider/user_info_vm.h"
#include "app/router/navigator.h"
#include "app/styles/f_style.h"
#include "app/utils/app_state.h"
#include "app/utils/detached_task.h"
#include "app/utils/ui_clock.h"
#include "app/views/chat/chat_vm.h"
#include "app/views/chat/composer/composer_text_edit.h"
#include "app/views/chat/list/chat_message_list.h"
#include "app/views/message/session_vm.h"
#include "l10n/s.h"

namespace {
constexpr int kBackGlyph = 0xE65C;
constexpr int kSettingsGlyph = 0xE653;
constexpr double kGlyphSize = 17;
constexpr int kNoticeSize = 16;
// Leaving a conversation names the group chat type with the empty id; ChatVM clears its black-list flags
// by it.
constexpr int kNoConversationChatType = 2;

ChatScreenBase::PendingImageUploader &pendingImageUploader()
{
    static ChatScreenBase::PendingImageUploader uploader;
    return uploader;
}

QToolButton *glyphButton(int glyph, const QString &fallback, const QString &objectName, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    if (FStyle::hasIconGlyph(glyph)) {
        button->setIcon(FStyle::iconfont(glyph, kGlyphSize));
        button->setIconSize(QSize(int(kGlyphSize), int(kGlyphSize)));
    } else {
        button->setText(fallback);
    }
    button->setFixedSize(40, 40);
    return button;
}

// The list's pulls, while the screen lives.
QCoro::Task<void> runLoader(QPointer<ChatScreenBase> screen, int direction)
{
    if (!screen)
        co_return;
    auto page = screen->loadHistoryPage(direction);
    co_await std::move(page);
}

// Screens alive per conversation (chat type and id): a search result opens a second screen of a
// conversation over its first, and a pane may build the next screen of one before the last goes.
QHash<QString, int> &screensPerConversation()
{
    static QHash<QString, int> screens;
    return screens;
}

// Completes after the events already queued, laying-out included, were handled.
QCoro::Task<void> afterNextFrame()
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(0);
    co_await timer;
}
} // namespace

ChatScreenBase::ChatScreenBase(QVariant argument, std::function<void()> onClose, int chatType,
                               QWidget *parent)
    : QWidget(parent), m_argument(std::move(argument)), m_onClose(std::move(onClose)), m_chatType(chatType)
{
    if (const auto session = workspaceSession())
        m_conversation = *session;
    if (hasConversationId()) {
        m_heldConversation = QString::number(m_chatType) + QLatin1Char(':') + conversationId();
        ++screensPerConversation()[m_heldConversation];
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_navBar = new FNavBar(QString(), this);
    m_navBar->setCenterTitle(true);
    QToolButton *back = glyphButton(kBackGlyph, QStringLiteral("‹"), QStringLiteral("chat-back"), nullptr);
    connect(back, &QToolButton::clicked, this, &ChatScreenBase::goBack);
    m_navBar->setLeading(back);
    layout->addWidget(m_navBar);

    m_bannerLayout = new QVBoxLayout;
    m_bannerLayout->setContentsMargins(0, 0, 0, 0);
    m_bannerLayout->setSpacing(0);
    layout->addLayout(m_bannerLayout);

    m_retryButton = new QPushButton(S::current()->chat_history_retry(), this);
    m_retryButton->setObjectName(QStringLiteral("chat-history-retry"));
    m_retryButton->setFlat(true);
    m_retryButton->setCursor(Qt::PointingHandCursor);
    m_retryButton->hide();
    connect(m_retryButton, &QPushButton::clicked, this,
            [this] { startDetached(loadInitialHistory(), "ChatScreen.retryHistory"); });
    layout->addWidget(m_retryButton);

    // The message area: the list over the user's chosen chat background.
    m_list = new ChatMessageList(conversationId(), m_chatType, ChatListParams{});
    m_messageArea = new ChatBackgroundSurface(m_list, this);
    m_messageArea->setObjectName(QStringLiteral("chat-message-area"));
    m_list->setShrinkWrap(m_shrinkWrap);
    const bool openedAtMessage = !m_conversation.fp.value_or(QString()).isEmpty();
    m_list->setNewerPullDistance(openedAtMessage ? std::optional<int>(kNewerPullDistance) : std::nullopt);
    QPointer<ChatScreenBase> self(this);
    m_list->setLoader([self](int direction) { return runLoader(self, direction); });
    connect(m_list, &ChatMessageList::areaPressed, this, &ChatScreenBase::handleClickChatArea);
    layout->addWidget(m_messageArea, 1);

    // The composer fills the reply bar; the message actions fill the multi-select bar.
    m_replyBarSlot = new QWidget(this);
    m_replyBarSlot->setObjectName(QStringLiteral("chat-reply-bar"));
    m_replyBarSlot->hide();
    layout->addWidget(m_replyBarSlot);
    m_multiSelectBarSlot = new QWidget(this);
    m_multiSelectBarSlot->setObjectName(QStringLiteral("chat-multi-select-bar"));
    m_multiSelectBarSlot->hide();
    layout->addWidget(m_multiSelectBarSlot);
    buildMultiSelectBar();

    m_noticeLayout = new QVBoxLayout;
    m_noticeLayout->setContentsMargins(0, 0, 0, 0);
    m_noticeLayout->setSpacing(0);
    layout->addLayout(m_noticeLayout);

    m_inputArea = new QWidget(this);
    m_inputArea->setObjectName(QStringLiteral("chat-input-area"));
    auto *inputLayout = new QVBoxLayout(m_inputArea);
    inputLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_inputArea);

    // As a route the screen leaves by itself on a system back; in the pane pops pass through.
    if (!isPaneMode())
        Navigator::setUserPopAllowed(this, false);

    connect(&ChatVM::instance(), &ChatVM::changed, this, &ChatScreenBase::rebuild);
    // Built with a parent, the screen sees no parent change for it.
    watchNavigator();
}

ChatScreenBase::~ChatScreenBase()
{
    disconnect(&GlobalWebSocketVm::instance(), nullptr, this, nullptr);
    disconnect(m_list, nullptr, this, nullptr);
    disconnect(&ChatVM::instance(), nullptr, this, nullptr);
    disconnect(qApp, nullptr, this, nullptr);
    disconnect(m_stackChangedConnection);
    disconnect(m_userPopRefusedConnection);
    // A screen replaced by a newer one must not close its successor's conversation.
    if (isActiveConversation())
        ChatVM::instance().setTargetId(QString(), kNoConversationChatType);
    ChatVM::instance().stopVoicePlayers();
    if (!m_heldConversation.isEmpty()) {
        QHash<QString, int> &screens = screensPerConversation();
        if (--screens[m_heldConversation] <= 0) {
            screens.remove(m_heldConversation);
            ChatVM::instance().releaseMessageList(conversationId(), m_chatType);
        }
    }
}

std::optional<SessionEntity> ChatScreenBase::workspaceSession() const
{
    if (m_argument.metaType() == QMetaType::fromType<SessionEntity>())
        return m_argument.value<SessionEntity>();
    return std::nullopt;
}

bool ChatScreenBase::isActiveConversation() const
{
    const ChatVM &vm = ChatVM::instance();
    return hasConversationId() && vm.targetChatType() == m_chatType && vm.targetId() == conversationId();
}

bool ChatScreenBase::isCurrentOwner(const std::optional<QString> &owner)
{
    return owner && !owner->isEmpty() && *owner == UserInfoVm::instance().currentUser().uid();
}

bool ChatScreenBase::canUpdateConversation() const
{
    return isActiveConversation() && isCurrentOwner(m_conversationOwner);
}

QWidget *ChatScreenBase::settingsButton() const
{
    return m_settingsButton;
}

void ChatScreenBase::setPendingImageUploader(PendingImageUploader uploader)
{
    pendingImageUploader() = std::move(uploader);
}

// ---------------------------------------------------------------- set-up steps

void ChatScreenBase::recordOwner()
{
    if (m_ownerRecorded) {
        qWarning("ChatScreen: the owner is recorded once");
        return;
    }
    m_ownerRecorded = true;
    const QString uid = UserInfoVm::instance().currentUser().uid();
    if (!uid.isEmpty())
        m_conversationOwner = uid;
}

void ChatScreenBase::scheduleUnreadReset()
{
    ui_clock::singleShot(kUnreadResetDelay, this, [this] {
        if (isActiveConversation())
            SessionVm::instance().resetUnReadCount(conversationId(), m_chatType);
    });
}

void ChatScreenBase::startCheckSessionId()
{
    startDetached(ApiMessage::instance().checkSessionId(conversationId(), m_chatType),
                  "ChatScreen.checkSessionId");
}

void ChatScreenBase::listenToHeader()
{
    if (m_listenHeader)
        return;
    m_listenHeader = true;
    connect(m_list, &ChatMessageList::metricsChanged, this, &ChatScreenBase::onHeaderChange);
}

void ChatScreenBase::clearMessageList()
{
    ChatVM::instance().clearMessageList(conversationId(), m_chatType, false);
}

void ChatScreenBase::makeOpenConversation()
{
    ChatVM::instance().setTargetId(conversationId(), m_chatType);
}

void ChatScreenBase::listenToSocket()
{
    if (m_listenSocket)
        return;
    m_listenSocket = true;
    connect(&GlobalWebSocketVm::instance(), &GlobalWebSocketVm::changed, this,
            &ChatScreenBase::onSocketReady);
}

void ChatScreenBase::startInitialLoadAndResume()
{
    startDetached(loadInitialHistory(), "ChatScreen.loadInitialHistory");
    startDetached(resumePendingMedia(), "ChatScreen.resumePendingMedia");
}

void ChatScreenBase::listenToComposerFocus()
{
    // The text field (the panels and buttons around it take no focus).
    auto inComposer = [this](QWidget *widget) {
        if (!widget)
            return false;
        QWidget *composer = m_field ? static_cast<QWidget *>(m_field) : m_inputArea;
        return widget == composer || composer->isAncestorOf(widget);
    };
    connect(qApp, &QApplication::focusChanged, this, [this, inComposer](QWidget *old, QWidget *now) {
        // Focus handed back on returning to the screen is not the user choosing the field.
        if (inComposer(now) && !inComposer(old) && !m_restoringFocus)
            onComposerFocusGained();
    });
}

void ChatScreenBase::sendReceiptIfConnected()
{
    if (GlobalWebSocketVm::instance().isConnected())
        ChatVM::instance().sendReadMessage(m_chatType);
}

// ---------------------------------------------------------------- history

QCoro::Task<void> ChatScreenBase::loadInitialHistory()
{
    if (!canUpdateConversation() || m_historyLoaded || m_historyLoading)
        co_return;
    QPointer<ChatScreenBase> self(this);
    m_historyLoading = true;
    const QString fp = m_conversation.fp.value_or(QString());
    bool loaded = false;
    try {
        auto page = ChatVM::instance().getMessageList(fp, fp.isEmpty() ? 2 : 1);
        loaded = co_await std::move(page);
    } catch (...) {
        qDebug().noquote() << QStringLiteral("首屏聊天记录加载失败");
        loaded = false;
    }
    if (!self)
        co_return;
    m_historyLoading = false;
    if (!canUpdateConversation())
        co_return;
    m_historyLoaded = loaded;
    const bool failedBefore = m_historyFailed;
    m_historyFailed = !loaded;
    if (failedBefore != m_historyFailed)
        rebuild();
}

QCoro::Task<void> ChatScreenBase::loadHistoryPage(int direction)
{
    if (!canUpdateConversation())
        co_return;
    QPointer<ChatScreenBase> self(this);
    if (!m_historyLoaded) {
        auto first = loadInitialHistory();
        co_await std::move(first);
        co_return;
    }
    if (!m_list->hasPosition())
        co_return;
    const qreal extentBefore = m_list->maxExtent();
    const qreal offsetBefore = m_list->offset();
    auto page = ChatVM::instance().loadHistoryPage(direction);
    co_await std::move(page);
    if (!self)
        co_return;
    // Read far back, the window let go of newer records: a pull at the bottom brings them again.
    const ChatHistoryWindow *window = ChatVM::instance().historyWindow(conversationId(), m_chatType);
    if (window && window->newerDropped && !window->reachedNewest && !m_list->newerPullDistance())
        m_list->setNewerPullDistance(kNewerPullDistance);
    // Newer rows come in at the bottom; older rows at the top leave the offset as it was.
    if (direction != 3)
        co_return;
    auto frame = afterNextFrame();
    co_await std::move(frame);
    if (!self || !m_list->hasPosition())
        co_return;
    const qreal extent = m_list->maxExtent();
    const qreal growth = extent - extentBefore;
    if (growth > 0)
        m_list->jumpTo(std::clamp(offsetBefore + growth, qreal(0), extent));
}

QCoro::Task<void> ChatScreenBase::resumePendingMedia()
{
    if (!canUpdateConversation() || m_resumingMedia)
        co_return;
    QPointer<ChatScreenBase> self(this);
    m_resumingMedia = true;
    try {
        auto restore = ChatVM::instance().restorePendingVideoMessages(
            conversationId(), m_chatType, [self] { return self && self->canUpdateConversation(); });
        const std::vector<ChatRecord> records = co_await std::move(restore);
        if (self && canUpdateConversation() && GlobalWebSocketVm::instance().isConnected() &&
            pendingImageUploader()) {
            for (const ChatRecord &record : records) {
                if (record.sendStatus == 0 && record.msgType == 1)
                    pendingImageUploader()(this, record);
            }
        }
    } catch (...) {
        qDebug().noquote() << QStringLiteral("待发媒体暂不可恢复");
    }
    if (self)
        m_resumingMedia = false;
}

// ---------------------------------------------------------------- following the connection and the list

void ChatScreenBase::onSocketReady()
{
    if (!canUpdateConversation() || !GlobalWebSocketVm::instance().isConnected())
        return;
    ChatVM::instance().sendReadMessage(m_chatType);
    startInitialLoadAndResume();
}

void ChatScreenBase::onHeaderChange()
{
    if (!m_list->hasPosition())
        return;
    m_listPositioned = true;
    const int viewport = m_list->viewportHeight();
    if (!m_firstViewportHeight)
        m_firstViewportHeight = viewport;
    const bool fits = m_list->maxExtent() == 0;
    if (fits == m_shrinkWrap)
        return;
    // A panel or a resized window changed the height: the flag keeps its value until it is back.
    if (viewport != *m_firstViewportHeight)
        return;
    ui_clock::singleShot(kShrinkWrapDelay, this, [this, fits] { applyShrinkWrap(fits); });
}

void ChatScreenBase::applyShrinkWrap(bool fits)
{
    m_shrinkWrap = fits;
    m_list->setShrinkWrap(fits);
    rebuild();
}

bool ChatScreenBase::routeIsCurrent() const
{
    if (!m_navigator || !m_navigator->widgets().contains(const_cast<ChatScreenBase *>(this)))
        return true;
    return m_navigator->topWidget() == this;
}

void ChatScreenBase::trackCoveredScroll()
{
    const bool current = routeIsCurrent();
    // A covered page is hidden, but its list keeps the offset it had.
    const bool hasPosition = m_list->hasPosition() || m_listPositioned;
    if (m_routeCurrent && !current && hasPosition) {
        m_coveredScrollOffset = m_list->offset();
        m_routeCurrent = false;
        return;
    }
    if (!m_routeCurrent && current) {
        const std::optional<qreal> saved = m_coveredScrollOffset;
        m_coveredScrollOffset.reset();
        QPointer<ChatScreenBase> self(this);
        QTimer::singleShot(0, this, [self, saved] {
            if (!self || !self->routeIsCurrent())
                return;
            // Uncovered because its navigator is taking it away too (the pane moved to another
            // conversation): it must not reopen its conversation over the one that replaced it.
            if (self->m_navigator && !self->m_navigator->widgets().contains(self.data()))
                return;
            if (self->isPaneMode() && !self->isActiveConversation())
                self->reactivate();
            if (self && saved && self->m_list->hasPosition())
                self->m_list->jumpTo(std::clamp(*saved, qreal(0), self->m_list->maxExtent()));
            if (self)
                self->restoreComposerFocus();
        });
    }
    m_routeCurrent = current;
}

void ChatScreenBase::restoreComposerFocus()
{
    if (!m_field || composerLocked() || m_voiceMode || !m_field->isVisible() || !m_field->isEnabled())
        return;
    // The page that covered the screen took its focus with it; Qt hands it on to the next control in
    // the chain (the title bar's back button), where typing goes nowhere. A text field the user is in
    // elsewhere in the window keeps it.
    QWidget *focused = QApplication::focusWidget();
    if (focused && focused->window() == window() && !isAncestorOf(focused) &&
        focused->testAttribute(Qt::WA_InputMethodEnabled))
        return;
    m_restoringFocus = true;
    m_field->setFocus(Qt::OtherFocusReason);
    m_restoringFocus = false;
}

void ChatScreenBase::readOnReturn()
{
    // Messages that came while the window was in the background counted as unread; coming back to the
    // window with this conversation on screen reads them, as opening it does.
    if (!canUpdateConversation() || !isVisible() || !isActiveWindow() || !routeIsCurrent() ||
        app_state::lifecycleState() != AppLifecycleState::resumed)
        return;
    const std::optional<SessionEntity> row =
        SessionVm::instance().getSessionByToUid(conversationId(), m_chatType);
    if (!row || row->unreadEntries.value_or(0) <= 0)
        return;
    resetUnread();
    sendReceiptIfConnected();
}

void ChatScreenBase::reactivate()
{
    if (!hasConversationId())
        return;
    makeOpenConversation();
    reactivateTwin();
    onSocketReady();
    startDetached(loadInitialHistory(), "ChatScreen.loadInitialHistory");
}

QCoro::Task<void> ChatScreenBase::scrollToBottom()
{
    if (!m_list->hasPosition())
        co_return;
    auto scroll = m_list->scrollToBottom();
    co_await std::move(scroll);
}

void ChatScreenBase::handleClickChatArea()
{
    if (QWidget *focused = focusWidget(); focused && m_inputArea->isAncestorOf(focused))
        focused->clearFocus();
    m_panelOpen = false;
    rebuild();
}

// ---------------------------------------------------------------- leaving

void ChatScreenBase::resetUnread()
{
    if (hasConversationId())
        SessionVm::instance().resetUnReadCount(conversationId(), m_chatType);
}

void ChatScreenBase::goBack()
{
    resetUnread();
    rebuild();
    if (isPaneMode()) {
        const std::function<void()> close = m_onClose;
        close();
        return;
    }
    if (m_navigator)
        m_navigator->removeRoute(this);
}

void ChatScreenBase::onSystemBack()
{
    if (isPaneMode())
        return;
    resetUnread();
    ChatVM::instance().setTargetId(QString(), kNoConversationChatType);
    onSystemBackTwin();
    if (m_navigator)
        m_navigator->removeRoute(this);
}

// ---------------------------------------------------------------- building

void ChatScreenBase::rebuild()
{
    if (m_inRebuild)
        return;
    m_inRebuild = true;
    trackCoveredScroll();
    m_retryButton->setVisible(m_historyFailed);
    m_multiSelectBarSlot->setVisible(m_multiSelect);
    rebuildMultiSelectBar();
    rebuildTwin();
    rebuildComposer();
    m_inRebuild = false;
}

void ChatScreenBase::setSettingsShown(bool shown)
{
    if (shown == bool(m_settingsButton))
        return;
    if (!shown) {
        m_navBar->setActions({});
        m_settingsButton = nullptr;
        return;
    }
    QToolButton *button =
        glyphButton(kSettingsGlyph, QStringLiteral("⋯"), QStringLiteral("chat-settings"), nullptr);
    connect(button, &QToolButton::clicked, this, [this] { openSettings(); });
    m_settingsButton = button;
    m_navBar->setActions({button});
}

QLabel *ChatScreenBase::makeNotice(const QString &objectName)
{
    auto *label = new QLabel(this);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    font.setPixelSize(kNoticeSize);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: #999999; padding: 12px;"));
    label->hide();
    m_noticeLayout->addWidget(label);
    return label;
}

bool ChatScreenBase::event(QEvent *event)
{
    if (event->type() == QEvent::ParentChange)
        watchNavigator();
    // The window's activation reaches the screen before the app root has turned it into the lifecycle
    // state; the check runs once both are done.
    if (event->type() == QEvent::WindowActivate)
        QMetaObject::invokeMethod(this, &ChatScreenBase::readOnReturn, Qt::QueuedConnection);
    return QWidget::event(event);
}

void ChatScreenBase::watchNavigator()
{
    Navigator *navigator = parentWidget() ? Navigator::maybeOf(parentWidget()) : nullptr;
    if (navigator == m_navigator)
        return;
    disconnect(m_stackChangedConnection);
    disconnect(m_userPopRefusedConnection);
    m_navigator = navigator;
    if (!navigator)
        return;
    // Whether the page is on top decides what a rebuild does (covered offset, re-activation).
    m_stackChangedConnection = connect(navigator, &Navigator::stackChanged, this, &ChatScreenBase::rebuild);
    m_userPopRefusedConnection = connect(navigator, &Navigator::userPopRefused, this, [this](QWidget *page) {
        if (page == this)
            onSystemBack();
    });
}
