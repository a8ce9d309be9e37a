/*
 * Runs a group conversation on top of ChatScreenBase, adding the join request banner, the
 * membership notices, mentions and group sends. Group state comes from the GroupVm singleton and
 * the pending join count from SessionVm; rebuildTwin turns both into what is visible. An "@" typed
 * at the end of the composer opens the member picker, whose result is inserted as spans, and
 * sendCheckedText later turns those spans into the list of mentioned ids. The last seen composer
 * text, m_lastText, ties these steps together and has to follow changes made by code as well as by
 * typing.
 */
#include "app/views/chat/chat_group.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "app/components/elided_label.h"
#include "app/components/f_nav_bar.h"
#include "app/router/router_manager.h"
#include "app/styles/f_style.h"
#include "app/styles/font_scale.h"
#include "app/utils/detached_task.h"
#include "app/utils/json_util.h"
#include "app/views/chat/chat_vm.h"
#include "app/views/chat/entity/at_msg_entity.h"
#include "app/views/chat/entity/member_group_arguments.h"
#include "app/views/chat/entity/message_type.h"
#include "app/views/chat/entity/reply_entity.h"
#include "app/views/chat/entity/revoke_msg_entity.h"
#include "app/views/chat/group/api_group.h"
#include "app/views/chat/group/apply_group_member.h"
#include "app/views/chat/group/group_vm.h"
#include "app/views/chat/group/member_group.h"
#include "app/views/chat/message_help.h"
#include "app/views/chat/screen/chat_group_info.h"
#include "app/views/chat/widget/ait_text_editing_controller.h"
#include "app/views/contact/entity/create_group_entity.h"
#include "app/views/message/session_vm.h"
#include "l10n/s.h"

// The library's resources are registered by the code that uses them.
static void initScreenIcons()
{
    // The static initializer runs once however often the function is called. The function stands
    // outside the anonymous namespace because Q_INIT_RESOURCE cannot be used inside one.
    static const bool done = [] {
        Q_INIT_RESOURCE(screen_icons);
        return true;
    }();
    (void)done;
}

namespace {
constexpr int kGroupChatType = 2;
constexpr int kChevronGlyph = 0xE65B;
constexpr int kTitleSize = 18;
// Any status other than these two hides the input area and the settings without showing the banned
// notice.
const QString kStatusNormal = QStringLiteral("1");
const QString kStatusBanned = QStringLiteral("0");

// The banner reacts to a click anywhere on it.
class ClickableRow : public QWidget {
public:
    std::function<void()> onClick;
    using QWidget::QWidget;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A press that is dragged off the row and released outside does not count as a click.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick)
            onClick();
    }
};

} // namespace

ChatGroup::ChatGroup(QVariant argument, std::function<void()> onClose, QWidget *parent)
    : ChatScreenBase(std::move(argument), std::move(onClose), kGroupChatType, parent)
{
    setObjectName(QStringLiteral("ChatGroup"));
    // Created before buildComposer, which takes it as the composer's controller; the mention code
    // later reads text, caret and spans from this same object.
    m_mentions = new AitTextEditingController(this);
    buildComposer(m_mentions);
    font_scale::tag(navBar()->titleLabel(), kTitleSize);

    auto *banner = new ClickableRow(this);
    banner->setObjectName(QStringLiteral("chat-join-banner"));
    banner->setCursor(Qt::PointingHandCursor);
    banner->onClick = [this] { openJoinApprovals(); };
    auto *bannerLayout = new QHBoxLayout(banner);
    bannerLayout->setContentsMargins(16, 8, 12, 8);
    // Has to come before the icon is loaded from its ":/" path, as resources in a library are not
    // found until they are registered.
    initScreenIcons();
    auto *icon = new QLabel(banner);
    icon->setObjectName(QStringLiteral("chat-join-banner-icon"));
    icon->setPixmap(QIcon(QStringLiteral(":/assets/images/chat/icon_chat_rq.svg")).pixmap(20, 20));
    bannerLayout->addWidget(icon);
    m_joinBannerText = new ElidedLabel(banner);
    m_joinBannerText->setObjectName(QStringLiteral("chat-join-banner-text"));
    m_joinBannerText->setTextFormat(Qt::PlainText);
    // Ignoring the width hint keeps a long text from widening the page; the label gets its width
    // from the stretch factor instead.
    m_joinBannerText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    bannerLayout->addWidget(m_joinBannerText, 1);
    auto *chevron = new QLabel(banner);
    // Without the glyph in the icon font a plain text chevron is shown.
    if (FStyle::hasIconGlyph(kChevronGlyph))
        chevron->setPixmap(FStyle::iconfontPixmap(kChevronGlyph, 14, QColor(0x99, 0x99, 0x99)));
    else
        chevron->setText(QStringLiteral("›"));
    bannerLayout->addWidget(chevron);
    banner->hide();
    // The "this->" is needed: the local variable of the same name hides the base class method.
    this->bannerLayout()->addWidget(banner);
    m_joinBanner = banner;

    // The three notices get their fixed texts here, and rebuildTwin just switches their
    // visibility. They must exist before the rebuild at the end of the constructor.
    m_notInGroup = makeNotice(QStringLiteral("chat-not-in-group"));
    m_notInGroup->setText(S::current()->not_in_group());
    m_muted = makeNotice(QStringLiteral("chat-group-muted"));
    m_muted->setText(S::current()->chat_group_mute());
    m_banned = makeNotice(QStringLiteral("chat-group-banned"));
    m_banned->setText(S::current()->group_disband_tip_1());
    connect(&GroupVm::instance(), &GroupVm::changed, this, &ChatGroup::rebuild);

    recordOwner();
    // Nothing opens without a conversation id: no target, no request, no load, no receipt.
    if (hasConversationId()) {
        makeOpenConversation();
        startDetached(GroupVm::instance().prepareCurrentGroupState(conversationId()),
                      "ChatGroup.prepareCurrentGroupState");
        clearMessageList();
        scheduleUnreadReset();
        startCheckSessionId();
        listenToHeader();
        listenToSocket();
        startInitialLoadAndResume();
        sendReceiptIfConnected();
    }
    listenToComposerFocus();
    rebuild();
}

ChatGroup::~ChatGroup()
{
    // Done while the members still exist; GroupVm is a singleton, and its signal must not call
    // rebuild on a half-destroyed page.
    disconnect(&GroupVm::instance(), nullptr, this, nullptr);
}

QString ChatGroup::titleText() const
{
    // With no group info the title is empty; the conversation's nickname is not used as a
    // substitute.
    const std::optional<GroupInfoEntity> &info = GroupVm::instance().groupInfo();
    return info ? info->g_name.value_or(QString()) : QString();
}

void ChatGroup::rebuildTwin()
{
    const GroupVm &groups = GroupVm::instance();
    navBar()->setTitle(titleText());
    const bool member = groups.hasGroup();
    const bool normal = groups.groupStatus() == kStatusNormal;
    setSettingsShown(member && normal);

    const std::optional<SessionEntity> session =
        SessionVm::instance().getSessionByToUid(conversationId(), kGroupChatType);
    // A missing session and a missing count both give 0, which hides the banner.
    const std::int64_t pending = session ? session->joinVerifyCount.value_or(0) : 0;
    if (pending >= 1) {
        m_joinBannerText->setText(S::current()->general_apply_group_new(QString::number(pending)));
    }
    m_joinBanner->setVisible(pending >= 1);

    m_notInGroup->setVisible(!member);
    m_muted->setVisible(groups.amMuted());
    m_banned->setVisible(groups.groupStatus() == kStatusBanned);
    // Writing needs membership, normal status, no mute and no multi-selection. For a member of a
    // group with status "0" the input area is hidden and the banned notice shown.
    inputArea()->setVisible(member && !groups.amMuted() && !multiSelect() && normal);
}

void ChatGroup::reactivateTwin()
{
    // GroupVm holds one current group for the whole program, so returning to this page loads its
    // own group again.
    startDetached(GroupVm::instance().prepareCurrentGroupState(conversationId()),
                  "ChatGroup.prepareCurrentGroupState");
}

void ChatGroup::onSystemBackTwin()
{
    GroupVm::instance().clearCurrentGroupRecord();
}

void ChatGroup::openSettings()
{
    // The settings page gets the id "0" when the conversation has none.
    const QString id = hasConversationId() ? conversationId() : QStringLiteral("0");
    startDetached(RouterManager::navigateTo(this, new ChatGroupInfo(id)), "ChatGroup.openGroupInfo");
}

void ChatGroup::openJoinApprovals()
{
    SessionVm::SessionUpdate update;
    update.joinVerifyCount = 0;
    // The count is set to 0 before the rebuild, because rebuildTwin decides on the banner from the
    // stored count, and before the approvals page opens.
    SessionVm::instance().updateSessions(conversationId(), kGroupChatType, update);
    rebuild();
    startDetached(RouterManager::navigateTo(this, new ApplyGroupMember(QVariant(conversationId()))),
                  "ChatGroup.openJoinApprovals");
}

void ChatGroup::onComposerFocusGained()
{
    setPanelOpen(false);
    rebuild();
    startDetached(scrollToBottom(), "ChatGroup.scrollToBottom");
}

// ---------------------------------------------------------------- the composer's group rules

void ChatGroup::handleTextChanged(const QString &text)
{
    // One "@" typed at the end of the text the user last left.
    if (text.size() > m_lastText.size() && QStringView(text).mid(m_lastText.size()) == u"@")
        startDetached(addAit(), "ChatGroup.addAit");
    // Kept on every change, whether or not the picker opened. From "hi" to "hi@" the added tail is
    // "@" and the picker opens; from "ab" to "a@b" the tail is "b" and it does not; a pasted "x@"
    // does not match either.
    m_lastText = text;
}

QCoro::Task<void> ChatGroup::addAit()
{
    // The page can be destroyed while the picker is open, so no member may be touched after the
    // co_await until this pointer has been checked.
    QPointer<ChatGroup> self(this);
    MemberGroupArguments arguments;
    arguments.useType = MemberGroupArguments::mention;
    arguments.gId = conversationId();
    auto picker = RouterManager::navigateTo(this, new MemberGroup(QVariant::fromValue(arguments)));
    const std::optional<QVariant> result = co_await std::move(picker);
    if (!self || !result)
        co_return;
    const QList<CreateGroupEntity> picked = CreateGroupEntity::listFromVariant(*result);
    // Cancelled: the typed "@" stays.
    if (picked.isEmpty())
        co_return;

    AitTextEditingController &controller = *m_mentions;
    // Read after the picker has closed, so the caret and text are the present ones, not those at
    // the time the "@" was typed.
    const int caret = controller.selection().base;
    const QString current = controller.text();
    if (caret > 0 && caret <= current.size() && current.at(caret - 1) == QLatin1Char('@')) {
        // Takes out the typed "@", since every span brings its own. With "hi@" and the caret at 3,
        // the character at 2 is dropped, leaving "hi" with the caret at 2. The range check before
        // it also covers an invalid caret.
        controller.setValue(current.left(caret - 1) + current.mid(caret), {caret - 1, caret - 1});
        m_lastText = controller.text();
    } else if (!controller.selection().isValid()) {
        // With no valid selection the caret goes to the end, which gives the spans a defined
        // place.
        controller.setSelection(int(current.size()), int(current.size()));
    }
    // Everyone as the first pick stands for the whole choice: one span is inserted and further
    // picks are ignored. Otherwise every picked member gets a span, its visible text being "@",
    // the nickname and a space, with the id kept beside it.
    if (picked.first().userId == SpanEntity::kEveryone) {
        controller.insertSpan(
            SpanEntity::create(QLatin1Char('@') + S::current()->chat_group_info_at_all() + QLatin1Char(' '),
                               SpanEntity::kEveryone));
    } else {
        for (const CreateGroupEntity &member : picked)
            controller.insertSpan(
                SpanEntity::create(QLatin1Char('@') + member.nickname + QLatin1Char(' '), member.userId));
    }
    // An "@" typed right after the mentions asks again.
    m_lastText = controller.text();
}

void ChatGroup::onComposerSetByScreen()
{
    // The next "@" typed at the end is compared with what the screen left, so it opens the picker too.
    m_lastText = m_mentions->text();
}

bool ChatGroup::revokeAllowed(const ChatRecord &record) const
{
    // The owner and admins are allowed without the base rule being asked; for other members that
    // rule decides.
    const GroupVm &groups = GroupVm::instance();
    return groups.amAdmin() || groups.isGroupOwner(conversationId()) || ChatScreenBase::revokeAllowed(record);
}

void ChatGroup::fillRevokeScope(RevokeMsgEntity &body) const
{
    const GroupVm &groups = GroupVm::instance();
    // Ownership is tested first, so an owner who also counts as an admin is sent as 1, not 2.
    // Neither gives 0.
    body.identity = groups.isGroupOwner(conversationId()) ? 1 : groups.amAdmin() ? 2 : 0;
    body.chatType = kGroupChatType;
    body.gId = conversationId();
}

QCoro::Task<bool> ChatGroup::sendToConversation(QString content, std::int64_t type)
{
    return MessageHelp::sendGroupMessage(conversationId(), conversation().nickName.value_or(QString()),
                                         std::move(content), type);
}

void ChatGroup::sendCheckedText(const QString &text)
{
    const QString groupId = conversationId();
    const QString name = conversation().nickName.value_or(QString());
    // A reply is handled first and returns, so mentions typed into it travel as plain text within
    // the reply body and setGroupAtUserList is not called.
    if (replying() && replyRecord()) {
        // The quoted message as stored: a quoted reply keeps its whole body and its type.
        const ChatRecord quoted = *replyRecord();
        ReplyEntity body;
        body.reply = quoted.text;
        body.msg = text;
        body.replyName = quoted.senderDisplayName;
        body.replyType = quoted.msgType;
        startDetached(MessageHelp::sendGroupMessage(groupId, name, json_util::dump(body.toJson()),
                                                    MessageType::reply,
                                                    quoted.fingerPrintOfProtocal.value_or(QString())),
                      "ChatGroup.sendReply");
        closeReply();
        return;
    }
    // The mentions are taken from the controller's spans, not parsed out of the text: an "@name"
    // typed by hand without the picker is sent as ordinary text.
    const QList<SpanEntity> spans = m_mentions->spans();
    if (spans.isEmpty()) {
        startDetached(MessageHelp::sendGroupMessage(groupId, name, text, MessageType::text),
                      "ChatGroup.sendText");
        return;
    }
    // Everyone alone is "all"; otherwise every mentioned id in text order ("-1" among them included).
    const bool everyone = spans.size() == 1 && spans.first().userId == SpanEntity::kEveryone;
    // Two spans with ids "7" and "9" give isAll 0 and userIds "7", "9"; a single everyone span
    // gives isAll 1 and an empty list.
    AtMsgEntity body;
    body.content = text;
    body.isAll = everyone ? 1 : 0;
    if (!everyone) {
        for (const SpanEntity &span : spans)
            body.userIds << span.userId;
    }
    startDetached(
        MessageHelp::sendGroupMessage(groupId, name, json_util::dump(body.toJson()), MessageType::mention),
        "ChatGroup.sendMention");
    // Started on its own, without waiting for the message above or depending on its result. It
    // gets the same flag and ids as the message body.
    startDetached(ApiGroup::instance().setGroupAtUserList(groupId, everyone, body.userIds),
                  "ChatGroup.setGroupAtUserList");
}

void ChatGroup::clearComposerAfterSend()
{
    ChatScreenBase::clearComposerAfterSend();
    // The next text is measured against an empty one, so an "@" typed first in the cleared
    // composer opens the picker.
    m_lastText.clear();
}
