/*
 * Fills in the one-to-one side of the shared chat screen: title, block notice, settings target and
 * the way a text or a quote is sent. The constructor builds the widgets, starts the conversation
 * when there is an id and ends with a rebuild; later FriendVm changes come back through the same
 * rebuild. Block state is read from the ChatVM singleton, so it has to be requested for this
 * conversation on opening and again on reactivation. Sends go to MessageHelp as detached tasks.
 */
#include "app/views/chat/chat.h"

#include <QLabel>
#include <QTimer>

#include "app/components/f_nav_bar.h"
#include "app/router/router_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/json_util.h"
#include "app/views/chat/chat_vm.h"
#include "app/views/chat/entity/chat_json_error.h"
#include "app/views/chat/entity/message_type.h"
#include "app/views/chat/entity/reply_entity.h"
#include "app/views/chat/message_help.h"
#include "app/views/chat/screen/chat_people_info.h"
#include "app/views/contact/friend_vm.h"
#include "app/views/contact/router/friend_info_router.h"
#include "l10n/s.h"

namespace {
constexpr int kSingleChatType = 0;
// Profiles opened from a one-to-one chat say so.
constexpr int kProfileFromChat = 4;
const QString kSafetyAcademy = QStringLiteral("10011");
} // namespace

Chat::Chat(QVariant argument, std::function<void()> onClose, QWidget *parent)
    : ChatScreenBase(std::move(argument), std::move(onClose), kSingleChatType, parent)
{
    setObjectName(QStringLiteral("Chat"));
    buildComposer(nullptr);
    // Must exist before the first rebuild, because rebuildTwin sets its visibility without a null
    // check.
    m_blockNotice = makeNotice(QStringLiteral("chat-block-notice"));
    connect(&FriendVm::instance(), &FriendVm::changed, this, &Chat::rebuild);

    recordOwner();
    if (isReadOnlyNoticeSession()) {
        setVoiceMode(false);
        setPanelOpen(false);
        if (QWidget *focused = inputArea()->focusWidget())
            focused->clearFocus();
    }
    // Nothing opens without a conversation id: no target, no request, no load, no receipt.
    if (hasConversationId()) {
        scheduleUnreadReset();
        startCheckSessionId();
        listenToHeader();
        clearMessageList();
        makeOpenConversation();
        QPointer<Chat> self(this);
        // The zero timer lets the constructor finish before the request is made. By then the page
        // may be destroyed or another conversation active, so both are checked first.
        QTimer::singleShot(0, this, [self] {
            if (self && self->isActiveConversation())
                ChatVM::instance().getBlackStatus(self->conversationId());
        });
        listenToSocket();
        startInitialLoadAndResume();
        sendReceiptIfConnected();
    }
    listenToComposerFocus();
    rebuild();
}

Chat::~Chat()
{
    // Cut here rather than left to the QObject destructor, which runs after the members of this
    // class are gone; a change signalled in between must not reach rebuild.
    disconnect(&FriendVm::instance(), nullptr, this, nullptr);
}

bool Chat::isReadOnlyNoticeSession() const
{
    const QString id = conversationId();
    return id == QStringLiteral("10000") || id == QStringLiteral("10002") || id == kSafetyAcademy;
}

QString Chat::titleText() const
{
    const QString id = conversationId();
    if (id == kSafetyAcademy)
        return S::current()->chat_safety_academy();
    // A friend's remark name wins over the nickname stored in the conversation; with neither, the
    // title is empty.
    if (const std::optional<QString> name = FriendVm::instance().getFriendRemarkName(id))
        return *name;
    return conversation().nickName.value_or(QString());
}

void Chat::rebuildTwin()
{
    navBar()->setTitle(titleText());
    setSettingsShown(!isReadOnlyNoticeSession());

    const ChatVM &vm = ChatVM::instance();
    const bool blocked = vm.blockedByMe() || vm.blockedByPeer();
    // When both sides block, the notice tells of the user's own block. With no block the old text
    // stays in the label, which is hidden below.
    if (blocked)
        m_blockNotice->setText(vm.blockedByMe() ? S::current()->chat_black_tip()
                                                : S::current()->chat_be_black_tip());
    m_blockNotice->setVisible(blocked);
    inputArea()->setVisible(!multiSelect() && !blocked && !isReadOnlyNoticeSession());
}

void Chat::reactivateTwin()
{
    // The block flags in ChatVM carry no conversation id when read, so they are asked for again
    // once this page is back in front.
    ChatVM::instance().getBlackStatus(conversationId());
}

void Chat::openSettings()
{
    const QString peer = conversationId();
    QWidget *page = nullptr;
    if (FriendVm::instance().isFriend(peer)) {
        page = new ChatPeopleInfo(peer);
        startDetached(RouterManager::navigateTo(this, page), "Chat.openChatPeopleInfo");
    } else {
        startDetached(FriendInfoRouter::goToFriendInfo(this, peer, kProfileFromChat), "Chat.openProfile");
    }
}

void Chat::onComposerFocusGained()
{
    if (isReadOnlyNoticeSession()) {
        // A read-only session gives the focus straight back and skips the rebuild.
        if (QWidget *focused = focusWidget())
            focused->clearFocus();
        return;
    }
    setPanelOpen(false);
    rebuild();
}

QCoro::Task<bool> Chat::sendToConversation(QString content, std::int64_t type)
{
    // Not a coroutine itself: it hands on the task of MessageHelp, whose result becomes the
    // caller's.
    return MessageHelp::sendMessage(conversationId(), conversation().nickName.value_or(QString()),
                                    std::move(content), type);
}

void Chat::sendCheckedText(const QString &text)
{
    const QString peer = conversationId();
    const QString name = conversation().nickName.value_or(QString());
    if (!replying() || !replyRecord()) {
        startDetached(MessageHelp::sendMessage(peer, name, text, MessageType::text), "Chat.sendText");
        return;
    }
    // A copy, so the body and the fingerprint below do not depend on the reply state that
    // closeReply ends.
    const ChatRecord quoted = *replyRecord();
    ReplyEntity body;
    body.msg = text;
    body.replyName = quoted.senderDisplayName;
    body.reply = quoted.text;
    body.replyType = quoted.msgType;
    if (quoted.msgType.value_or(-1) == MessageType::reply) {
        // Quoting a reply quotes what that reply said, as a text. A reply body that cannot be read is
        // quoted whole as a text rather than failing the send.
        body.replyType = 0;
        try {
            const auto stored = json_util::parse(quoted.text.value_or(QString()));
            // Thrown so that text that is not JSON takes the same fallback as a ChatJsonError from
            // fromJson.
            if (!stored)
                throw ChatJsonError(QStringLiteral("a reply body that is not JSON"));
            body.reply = ReplyEntity::fromJson(*stored).msg;
        } catch (const ChatJsonError &) {
            body.reply = quoted.text;
        }
    }
    startDetached(MessageHelp::sendMessage(peer, name, json_util::dump(body.toJson()), MessageType::reply,
                                           quoted.fingerPrintOfProtocal.value_or(QString())),
                  "Chat.sendReply");
    // Runs as soon as the send has been started, without waiting for its result.
    closeReply();
}
