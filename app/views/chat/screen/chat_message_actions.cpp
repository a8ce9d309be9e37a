// The message actions of the chat screens: the long-press menu of one message, what its entries do, the
// multi-select bar and revoking a sent message.
#include "app/views/chat/screen/chat_screen_base.h"

#include <QFont>
#include <QHBoxLayout>
#include <QIcon>
#include <QToolButton>

#include <array>
#include <exception>

#include "app/api/api_chat.h"
#include "app/http/base_response.h"
#include "app/provider/user_info_vm.h"
#include "app/router/router_manager.h"
#include "app/theme/theme_manager.h"
#include "app/utils/clipboard_util.h"
#include "app/utils/detached_task.h"
#include "app/utils/im_toast.h"
#include "app/utils/json_util.h"
#include "app/views/chat/chat_vm.h"
#include "app/views/chat/entity/forward_msg_entity.h"
#include "app/views/chat/entity/message_type.h"
#include "app/views/chat/entity/revoke_msg_entity.h"
#include "app/views/chat/list/chat_message_list.h"
#include "app/views/chat/message_date_utils.h"
#include "app/views/chat/message_help.h"
#include "app/views/chat/report_select_view.h"
#include "app/views/chat/rows/chat_item_delegate.h"
#include "app/views/chat/select_people.h"
#include "app/views/chat/widget/popup_menu.h"
#include "l10n/s.h"

// The library's resources are registered by the code that uses them.
static void initMessageActionIcons()
{
    // The static local runs the lambda on the first call only, so both the menu and the bar may
    // call this freely. Q_INIT_RESOURCE can't be used inside a namespace, which is why this
    // function stands at global scope.
    static const bool done = [] {
        Q_INIT_RESOURCE(message_action_icons);
        return true;
    }();
    (void)done;
}

namespace chat_message_actions {
namespace {

// Ids start at 1 and travel through MenuItemProvider to handleMenuAction. Some uses spell out
// chat_message_actions:: because a bare name such as remove can clash with the C library's
// function of that name.
enum Action { copy = 1, forward, collect, remove, choice, quote, revoke, report };

// The message type under which handleRevokeMessage sends its announcement into the conversation.
constexpr std::int64_t kRevokeType = 91;
constexpr int kBarIconSize = 24;
constexpr int kBarLabelSize = 10;
const QColor kReportRed = QColor(0xF5, 0x3F, 0x3F);

// Builds the resource path from the varying part of the file name: "copy" gives
// ":/assets/images/chat/icon_long_click_copy.svg".
QString menuIcon(const char *name)
{
    return QStringLiteral(":/assets/images/chat/icon_long_click_%1.svg").arg(QLatin1String(name));
}

MenuItemProvider menuItem(int action)
{
    // Needs a current S, as the pointer is dereferenced unchecked. Labels are read on each call,
    // so a menu opened after a language change shows the new texts.
    const S &s = *S::current();
    switch (action) {
    case copy:
        return {QIcon(menuIcon("copy")), s.long_click_msg_copy(), action};
    case forward:
        return {QIcon(menuIcon("forward")), s.long_click_msg_forward(), action};
    case collect:
        return {QIcon(menuIcon("collect")), s.long_click_msg_collect(), action};
    case remove:
        return {QIcon(menuIcon("del")), s.long_click_msg_delete(), action};
    case choice:
        return {QIcon(menuIcon("choice")), s.long_click_msg_choice(), action};
    case quote:
        return {QIcon(menuIcon("quote")), s.long_click_msg_quote(), action};
    case revoke:
        return {QIcon(menuIcon("withdraw")), s.long_click_msg_revoke(), action};
    // Report shares the default branch, so an action added to the enum without its own case would
    // appear as a report entry.
    default:
        return {QIcon(menuIcon("report")), s.long_click_msg_report(), action};
    }
}

// The bar's buttons in their order: the operation each runs, and its icon in the light and the dark theme.
struct BarButton {
    // This number ties the parts together: barLabel picks the text by it, the button keeps it as a
    // property, and a click passes it to selectOperation.
    int operation;
    const char *light;
    const char *dark;
};
// Array order is screen order, so report (5) stands before cancel (4). Report names the same icon
// for both themes. rebuildMultiSelectBar pairs buttons with these entries by index.
constexpr std::array<BarButton, 5> kBar{{{1, "icon_multi_select_1", "icon_multi_select_dark_1"},
                                         {2, "icon_multi_select_2", "icon_multi_select_dark_2"},
                                         {3, "icon_multi_select_3", "icon_multi_select_dark_3"},
                                         {5, "icon_multi_select_5", "icon_multi_select_5"},
                                         {4, "icon_multi_select_4", "icon_multi_select_dark_4"}}};

QString barLabel(int operation)
{
    const S &s = *S::current();
    switch (operation) {
    case 1:
        return s.long_click_msg_forward_1();
    case 2:
        return s.long_click_msg_forward_2();
    case 3:
        return s.long_click_msg_delete();
    case 5:
        return s.long_click_msg_report();
    default:
        return s.cancel();
    }
}

// A notice only: without an overlay host (no app root yet) it has nowhere to show.
void toast(const QString &text)
{
    IMToast::showDetached(text);
}

// The revoke of a screen that may close while the service answers.
QCoro::Task<void> revokeFrom(QPointer<ChatScreenBase> screen, ChatRecord record)
{
    // The record is taken by value so that it lives in the coroutine frame, independent of the
    // menu that started it. A screen already gone means no revoke is requested.
    if (!screen)
        co_return;
    auto revoking = screen->handleRevokeMessage(std::move(record));
    co_await std::move(revoking);
}

} // namespace
} // namespace chat_message_actions

// ---------------------------------------------------------------- the menu

QList<int> ChatScreenBase::messageMenuActions(const ChatRecord &record) const
{
    using namespace chat_message_actions;
    // A record without a type is treated as text.
    const std::int64_t type = record.msgType.value_or(MessageType::text);
    QList<int> ids;
    if (type == MessageType::text)
        ids << copy;
    // Forwarding is open to every type except these three, while collecting below is closed to
    // every type except the four listed. A new message type can therefore be forwarded but not
    // collected unless these lines change.
    if (type != 10 && type != 13 && type != 20)
        ids << forward;
    if (type == 0 || type == 1 || type == 5 || type == 6)
        ids << collect;
    // Delete and select are offered for every message, as is report further down. A type 5 message
    // from someone else, with quoting allowed, gets forward, collect, delete, select, quote,
    // report.
    ids << chat_message_actions::remove << choice;
    if (quoteAllowed(type))
        ids << quote;
    if (revokeAllowed(record))
        ids << chat_message_actions::revoke;
    ids << report;
    // A location, or a reply or merged forward carrying one, is never sent again by this client.
    if (!MessageHelp::canSendContent(type, record.text.value_or(QString()))) {
        // Runs after the list is built so it overrides the type rules above. Delete, select,
        // report and a permitted revoke remain; removing an id that was not added does nothing.
        ids.removeAll(copy);
        ids.removeAll(forward);
        ids.removeAll(collect);
        ids.removeAll(quote);
    }
    return ids;
}

bool ChatScreenBase::revokeAllowed(const ChatRecord &record) const
{
    // Checked while the menu is being built, not again when the entry is picked. An entry chosen
    // after the two minutes still sends the request, and the service's answer decides.
    return record.isSelf() && MessageDateUtils::isWithinLastTwoMinutes(record.time.value_or(QString()));
}

void ChatScreenBase::fillRevokeScope(RevokeMsgEntity &body) const
{
    // Called by handleRevokeMessage on a fresh body before it fills the operator fields, so this
    // sets the scope part only.
    body.identity = 0;
}

void ChatScreenBase::contextMenuDialog(const ChatRecord &record, const QRect &anchor)
{
    // While messages are being selected, a long press opens no menu.
    if (m_multiSelect)
        return;
    initMessageActionIcons();
    QList<MenuItemProvider> items;
    for (int action : messageMenuActions(record))
        items << chat_message_actions::menuItem(action);
    // An earlier menu is dismissed before m_menu is overwritten, since afterwards nothing here
    // could reach it.
    if (m_menu)
        m_menu->dismiss();
    // The callback holds a guarded pointer and its own copy of the record, so a pick does nothing
    // if the screen is gone and doesn't depend on the caller's reference.
    QPointer<ChatScreenBase> self(this);
    auto *menu = new PopupMenu(
        this, items,
        [self, record](const MenuItemProvider &item) {
            if (self)
                self->handleMenuAction(record, item.action);
        },
        [] {});
    m_menu = menu;
    menu->show(anchor);
}

PopupMenu *ChatScreenBase::openMenu() const
{
    // A menu that exists but is no longer showing counts as none.
    return m_menu && m_menu->isShowing() ? m_menu.data() : nullptr;
}

void ChatScreenBase::handleMenuAction(const ChatRecord &record, int action)
{
    using namespace chat_message_actions;
    // A message without a fingerprint yields an empty string, which the delete and report branches
    // pass on as it is.
    const QString fp = record.fingerPrintOfProtocal.value_or(QString());
    switch (action) {
    case copy:
        ClipboardUtil::setData(record.text);
        return;
    case forward: {
        ForwardMsgEntity entity;
        entity.type = ForwardMsgEntity::kOneByOne;
        entity.message = std::vector<ChatRecord>{record};
        startDetached(RouterManager::navigateTo(this, new SelectPeople(QVariant::fromValue(entity))),
                      "ChatScreen.forward");
        return;
    }
    case collect:
        startDetached(ChatVM::instance().addMessageCollect(record), "ChatScreen.collect");
        return;
    case chat_message_actions::remove:
        startDetached(ChatVM::instance().deleteMessage(QStringList{fp}), "ChatScreen.delete");
        return;
    case choice:
        // The pressed record is not handed over, so this step only turns the mode on.
        enterMultiSelect();
        return;
    case quote:
        startReply(record);
        return;
    case chat_message_actions::revoke:
        startDetached(revokeFrom(QPointer<ChatScreenBase>(this), record), "ChatScreen.revoke");
        return;
    case report:
        startDetached(RouterManager::navigateTo(
                          this, new ReportSelectView(reportKind(), conversationId(), fp,
                                                     conversation().nickName.value_or(QString()))),
                      "ChatScreen.report");
        return;
    default:
        return;
    }
}

// ---------------------------------------------------------------- revoking

QCoro::Task<void> ChatScreenBase::handleRevokeMessage(ChatRecord record)
{
    // The screen may be destroyed during the request, so it is watched through a guarded pointer,
    // and the values needed later are copied to locals first.
    QPointer<ChatScreenBase> self(this);
    const QString id = conversationId();
    const int chatType = m_chatType;
    const QString fp = record.fingerPrintOfProtocal.value_or(QString());
    // The conversation id goes into the second argument for a group (chat type 2) and into the
    // third for any other chat; the unused one stays empty.
    const bool group = chatType == 2;
    auto asking = group ? ApiChat::instance().revokeMessage(fp, id, std::nullopt)
                        : ApiChat::instance().revokeMessage(fp, std::nullopt, id);
    const BaseResponse response = co_await std::move(asking);
    // Refused or failed: the request pipeline has said why; the message stays and nothing is announced.
    if (!self || !response.isSuccess())
        co_return;

    // This reference is used only until the body is serialized, before the next suspension, so a
    // later change of user can't affect the announcement.
    const AuthedInfo &me = UserInfoVm::instance().currentUser();
    RevokeMsgEntity body;
    fillRevokeScope(body);
    body.operatorUserId = me.uid();
    body.operatorName = me.nickname;
    body.operatorMsgType = record.msgType;
    body.operatorContent = record.text;
    body.operatorMsgSendUserId = record.senderId;
    body.operatorMsgSendName = record.senderDisplayName;
    body.operatorFp = record.fingerPrintOfProtocal;
    // The order matters: the service has accepted the revoke, then the conversation is told, then
    // the local message is revoked. What follows this await uses locals and the ChatVM singleton
    // only, so the screen is not checked again.
    auto announcing = sendToConversation(json_util::dump(body.toJson()), chat_message_actions::kRevokeType);
    co_await std::move(announcing);
    auto removing = ChatVM::instance().revokeMessage(id, chatType, fp);
    co_await std::move(removing);
}

// ---------------------------------------------------------------- multi-select

void ChatScreenBase::enterMultiSelect()
{
    // Set before rebuild() so that the rebuild already sees the new mode.
    m_multiSelect = true;
    rebuild();
}

void ChatScreenBase::leaveMultiSelect()
{
    m_multiSelect = false;
    // The selection lives in ChatVM, not in the screen. Whoever needs the chosen messages must
    // read them before calling this method.
    ChatVM::instance().resetMessageSelect();
    rebuild();
}

void ChatScreenBase::selectOperation(int operation)
{
    const QString tip = S::current()->long_click_msg_forward_tip();
    // Cancel is handled first because it is the one operation that needs no selection.
    if (operation == 4) {
        leaveMultiSelect();
        return;
    }
    // Taken before any branch calls leaveMultiSelect, which resets the selection.
    const std::vector<ChatRecord> chosen = ChatVM::instance().getForwardMsgEntity();
    QStringList fps;
    // One entry is added per chosen message, even when its fingerprint is missing, so fps is empty
    // exactly when chosen is.
    for (const ChatRecord &record : chosen)
        fps << record.fingerPrintOfProtocal.value_or(QString());
    switch (operation) {
    case 1:
    case 2: {
        if (chosen.empty()) {
            chat_message_actions::toast(tip);
            return;
        }
        ForwardMsgEntity entity;
        entity.message = chosen;
        if (operation == 1) {
            entity.type = ForwardMsgEntity::kOneByOne;
        } else {
            entity.type = ForwardMsgEntity::kMerged;
            entity.fromName = UserInfoVm::instance().currentUser().nickname.value_or(QString());
            entity.toName = conversation().nickName.value_or(QString());
            // Anything but a group is sent as 0: chat type 2 stays 2, while 1 would become 0.
            entity.chatType = m_chatType == 2 ? 2 : 0;
        }
        // The picker opens over a list whose check marks are already gone.
        leaveMultiSelect();
        startDetached(RouterManager::navigateTo(this, new SelectPeople(QVariant::fromValue(entity))),
                      "ChatScreen.forwardSelected");
        return;
    }
    case 3:
        if (fps.isEmpty()) {
            chat_message_actions::toast(tip);
            return;
        }
        startDetached(ChatVM::instance().deleteMessage(fps), "ChatScreen.deleteSelected");
        leaveMultiSelect();
        return;
    case 5:
        if (chosen.empty()) {
            chat_message_actions::toast(tip);
            return;
        }
        // Unlike forwarding and deleting, reporting doesn't leave the mode, so the selection is
        // still there behind the report page. Several fingerprints travel as one string, such as
        // "a,b".
        startDetached(
            RouterManager::navigateTo(
                this, new ReportSelectView(reportKind(), conversationId(), fps.join(QLatin1Char(',')),
                                           conversation().nickName.value_or(QString()))),
            "ChatScreen.reportSelected");
        return;
    default:
        return;
    }
}

QAbstractButton *ChatScreenBase::multiSelectButton(int operation) const
{
    for (QToolButton *button : m_multiSelectButtons) {
        if (button->property("operation").toInt() == operation)
            return button;
    }
    // Reached for an unknown operation, and for every operation before buildMultiSelectBar has
    // run.
    return nullptr;
}

void ChatScreenBase::buildMultiSelectBar()
{
    // Built once, because the slot widget can hold only one layout. Icons and colours are not set
    // here; rebuildMultiSelectBar applies them by theme.
    if (!m_multiSelectButtons.isEmpty())
        return;
    initMessageActionIcons();
    auto *layout = new QHBoxLayout(m_multiSelectBarSlot);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(0);
    for (const auto &entry : chat_message_actions::kBar) {
        auto *button = new QToolButton(m_multiSelectBarSlot);
        const int operation = entry.operation;
        button->setObjectName(QStringLiteral("chat-multi-select-%1").arg(operation));
        button->setProperty("operation", operation);
        button->setText(chat_message_actions::barLabel(operation));
        button->setAccessibleName(button->text());
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setAutoRaise(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setFocusPolicy(Qt::NoFocus);
        button->setIconSize(QSize(chat_message_actions::kBarIconSize, chat_message_actions::kBarIconSize));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        QFont font = button->font();
        font.setPixelSize(chat_message_actions::kBarLabelSize);
        button->setFont(font);
        connect(button, &QToolButton::clicked, this, [this, operation] { selectOperation(operation); });
        // Equal stretch together with the expanding size policy shares the bar's width among the
        // buttons.
        layout->addWidget(button, 1);
        m_multiSelectButtons << button;
    }
}

void ChatScreenBase::rebuildMultiSelectBar()
{
    // The rows show their check marks only while the mode is on.
    if (m_listMultiSelect != m_multiSelect) {
        // The list gets new parameters only when the mode really changed. They start as a copy of
        // the delegate's current ones, so the other settings survive.
        m_listMultiSelect = m_multiSelect;
        ChatListParams params = m_list->delegate()->params();
        params.isMultiSelect = m_multiSelect;
        m_list->setParams(std::move(params));
    }
    // Comes after the list update, so that turning the mode off still removes the check marks;
    // styling the bar is then skipped.
    if (!m_multiSelect)
        return;
    const AppTheme theme = ThemeManager::currentOrFallbackTheme();
    const bool dark = theme.dark;
    const QString style = QStringLiteral("QToolButton { color: %1; border: none; }");
    for (int i = 0; i < m_multiSelectButtons.size(); ++i) {
        QToolButton *button = m_multiSelectButtons.at(i);
        // Relies on buildMultiSelectBar having added the buttons in kBar's order.
        const auto &entry = chat_message_actions::kBar.at(std::size_t(i));
        const QString icon =
            QStringLiteral(":/assets/images/chat/%1.svg").arg(QLatin1String(dark ? entry.dark : entry.light));
        // The path last set is kept on the button, so an icon is loaded again only when it
        // differs. Report has one path for both themes and keeps its icon through a theme change.
        if (button->property("iconPath").toString() != icon) {
            button->setIcon(QIcon(icon));
            button->setProperty("iconPath", icon);
        }
        const QColor color = entry.operation == 5 ? chat_message_actions::kReportRed : theme.onSurface;
        const QString sheet = style.arg(color.name());
        // Setting a style sheet makes Qt restyle the widget even when the text is equal, so
        // unchanged sheets are skipped.
        if (button->styleSheet() != sheet)
            button->setStyleSheet(sheet);
    }
    // The name selector confines the background to the bar itself, so the buttons inside don't
    // take it on.
    const QString barSheet =
        QStringLiteral("#chat-multi-select-bar { background: %1; }").arg(theme.card.name());
    if (m_multiSelectBarSlot->styleSheet() != barSheet)
        m_multiSelectBarSlot->setStyleSheet(barSheet);
}
