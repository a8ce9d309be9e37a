// The driver's commands over the group membership pages, as a user meets them: the messages page with its
// list and detail pane (where a new group and the group search open, and where a conversation opens), the
// people pickers (group creation and the member picker of each use), the composer of the open group chat.
// Buttons and fields of these pages are used with the page commands ("screen", "click", "type", "back").
//
//   {"cmd":"applyLanguage"}                        what the app root does after its first build: the stored
//                                                  language (zh_CN when none) applied and its catalogue
//                                                  loaded (without it the pages show the default texts)
//   {"cmd":"openConversations","width"}            pushes the messages page (shown, `width` wide, 1000 by
//                                                  default; pages open and close without transitions from
//                                                  then on) -> the "conversations" answer
//   {"cmd":"conversations"}                        the messages page as it shows: {"open", "rows":[{"id",
//                                                  "chatType", "regions":{name: text}}] (each row's regions
//                                                  as its delegate lays it out: "title", "mention", "join",
//                                                  "preview", ...), "selected": the open conversation's id
//                                                  or null, "detail":[class names of the detail pane's
//                                                  pages, bottom to top]}
//   {"cmd":"conversationsTool","key"}              chooses the "+" menu's entry of that tool ("new-group",
//                                                  "find-group", "add-friends")
//   {"cmd":"detailBack"}                           the back button of the detail pane's top page
//   {"cmd":"openConversation","chat","chatType"}   a tap on that conversation's row
//   {"cmd":"compose","text","send"}                types the text into the open chat screen's composer as
//                                                  an input method commits it (an "@" asks for the member
//                                                  picker); "send" true then presses the send button
//                                                  -> {"composer": the composer's text}
//   {"cmd":"openMemberPicker","group","use"}       pushes the member picker of that use for the group
//   {"cmd":"picker"}                               the topmost visible people picker: {"open", "class",
//                                                  "title", "loaded", "action" (its action button's text,
//                                                  "" without one), "atAll" (whether the everyone row is
//                                                  there), "rows":[{"uid","name","ticked"}]}
//   {"cmd":"tickPicker","uid"}                     taps that person's row of the topmost visible picker
//                                                  (as a click does: ticks or unticks it) -> the "picker"
//                                                  answer
//
// "state" also answers "groupCache": the cached groups [{"id","name","number","owner","approval"}] in cache
// order, and "openGroup": the open group's standing {"id","hasGroup","amAdmin"}.

#include <QAction>
#include <QApplication>
#include <QInputMethodEvent>
#include <QPushButton>
#include <QToolButton>

#include "app/components/card_menu.h"
#include "app/desktop/desktop_detail_navigator.h"
#include "app/utils/locale_tool.h"
#include "app/views/chat/chat_group.h"
#include "app/views/chat/chat_vm.h"
#include "app/views/chat/composer/composer_text_edit.h"
#include "app/views/chat/entity/member_group_arguments.h"
#include "app/views/chat/group/group_vm.h"
#include "app/views/chat/group/member_group.h"
#include "app/views/chat/screen/chat_screen_base.h"
#include "app/views/contact/widget/friends_cell.h"
#include "app/views/contact/widget/people_picker_page.h"
#include "app/views/message/index.h"
#include "app/views/message/session_filter_model.h"
#include "app/views/message/session_list_model.h"
#include "app/views/message/session_list_view.h"
#include "app/views/message/session_row_delegate.h"
#include "app/views/message/session_vm.h"
#include "l10n/s.h"
#include "tests/e2e/client_driver/driver_commands.h"

namespace driver_group_membership_commands {

using driver_commands::integer;
using driver_commands::text;

constexpr int kConversationsHeight = 760;

// The widgets of a class below the navigator that a user sees now (not covered by a page above them),
// outermost first.
template <class W> QList<W *> shownBelow(DriverContext &c)
{
    QList<W *> out;
    Navigator &root = c.pages();
    for (W *w : root.findChildren<W *>()) {
        if (w->isVisibleTo(&root))
            out.append(w);
    }
    return out;
}

Index *messagesPage(DriverContext &c)
{
    return driver_commands::pageOfClass<Index>(c);
}

Index &requireMessagesPage(DriverContext &c)
{
    return driver_commands::requirePage<Index>(c, "the messages page");
}

Json conversations(DriverContext &c)
{
    Index *index = messagesPage(c);
    if (!index)
        return Json{{"open", false}};
    Json rows = Json::array();
    SessionListView *view = index->listView();
    QAbstractItemModel *model = view->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex at = model->index(row, 0);
        Json regions = Json::object();
        const RowLayout layout = view->rowDelegate()->layoutInView(view, at);
        for (const RowLayout::Region &region : layout.regions())
            regions[region.name.toStdString()] = region.text.toStdString();
        const QVariant chatType = at.data(SessionListModel::ChatTypeRole);
        rows.push_back(Json{{"id", at.data(SessionListModel::IdRole).toString().toStdString()},
                            {"chatType", chatType.isValid() ? Json(chatType.toLongLong()) : Json()},
                            {"regions", regions}});
    }
    Json detail = Json::array();
    for (QWidget *w : index->detailNavigator()->widgets())
        detail.push_back(w->metaObject()->className());
    const std::optional<SessionEntity> &selected = index->selectedSession();
    return Json{{"open", true},
                {"rows", rows},
                {"selected", selected ? Json(selected->idText().toStdString()) : Json()},
                {"detail", detail}};
}

PeoplePickerPage *topPicker(DriverContext &c)
{
    const QList<PeoplePickerPage *> shown = shownBelow<PeoplePickerPage>(c);
    return shown.isEmpty() ? nullptr : shown.last();
}

Json picker(DriverContext &c)
{
    PeoplePickerPage *page = topPicker(c);
    if (!page)
        return Json{{"open", false}};
    Json rows = Json::array();
    const FriendsCellListModel *model = page->list()->cellModel();
    for (const FriendsCell &cell : model->cells()) {
        if (!cell.userId)
            continue;
        rows.push_back(Json{{"uid", cell.userId->toStdString()},
                            {"name", cell.name.value_or(QString()).toStdString()},
                            {"ticked", cell.isSelected}});
    }
    QPushButton *action = page->completeButton();
    return Json{{"open", true},
                {"class", page->metaObject()->className()},
                {"title", page->options().title.toStdString()},
                {"loaded", page->isLoaded()},
                {"action", action->isVisibleTo(page) ? action->text().toStdString() : std::string()},
                {"atAll", page->rowAboveList() != nullptr && page->rowAboveList()->isVisibleTo(page)},
                {"rows", rows}};
}

ChatScreenBase *openChatScreen(DriverContext &c)
{
    const QList<ChatScreenBase *> shown = shownBelow<ChatScreenBase>(c);
    if (shown.isEmpty())
        throw std::runtime_error("no chat screen is open");
    return shown.last();
}

DRIVER_COMMAND("applyLanguage", [](Json, DriverContext &) -> QCoro::Task<Json> {
    auto applying = LocaleTool::instance().applyStoredLanguage();
    co_await std::move(applying);
    S::load(LocaleTool::instance().locale());
    co_return Json{{"complete", S::current()->complete().toStdString()}};
});

DRIVER_COMMAND("openConversations", [](Json command, DriverContext &c) -> QCoro::Task<Json> {
    // Pages come and go at once: a page sliding out would still show its buttons beside the new one's.
    Navigator::setTransitionDurationMs(0);
    Navigator &root = c.pages();
    root.resize(int(integer(command, "width", 1000)), kConversationsHeight);
    root.pushPage(new Index(true), Navigator::Transition::none);
    root.show();
    co_return conversations(c);
});

DRIVER_COMMAND("conversations",
               [](Json, DriverContext &c) -> QCoro::Task<Json> { co_return conversations(c); });

DRIVER_COMMAND("conversationsTool", [](Json command, DriverContext &c) -> QCoro::Task<Json> {
    Index &index = requireMessagesPage(c);
    const QString key = text(command, "key");
    for (QAction *entry : index.addMenu()->actions()) {
        if (entry->data().toString() == key) {
            entry->trigger();
            co_return conversations(c);
        }
    }
    throw std::runtime_error("the \"+\" menu has no entry " + key.toStdString());
});

DRIVER_COMMAND("detailBack", [](Json, DriverContext &c) -> QCoro::Task<Json> {
    Index &index = requireMessagesPage(c);
    if (!index.detailNavigator()->pop())
        throw std::runtime_error("the detail pane has no page to go back from");
    co_return conversations(c);
});

DRIVER_COMMAND("openConversation", [](Json command, DriverContext &c) -> QCoro::Task<Json> {
    Index &index = requireMessagesPage(c);
    const QString chat = text(command, "chat");
    const std::int64_t chatType = integer(command, "chatType");
    for (const SessionEntity &record : SessionVm::instance().sessionList()) {
        if (record.idText() == chat && record.chatType.value_or(0) == chatType) {
            index.openSession(record);
            co_return conversations(c);
        }
    }
    throw std::runtime_error("no conversation row " + chat.toStdString());
});

DRIVER_COMMAND("compose", [](Json command, DriverContext &c) -> QCoro::Task<Json> {
    ChatScreenBase *screen = openChatScreen(c);
    ComposerTextEdit *field = screen->composerField();
    if (!field->isVisibleTo(screen) || !field->isEnabled())
        throw std::runtime_error("the composer cannot be written in");
    const QString typed = text(command, "text");
    if (!typed.isEmpty()) {
        field->setFocus(Qt::OtherFocusReason);
        // Character by character, as an input method commits them: each change is one the screen sees.
        for (const QChar ch : typed) {
            QInputMethodEvent commit;
            commit.setCommitString(QString(ch));
            QApplication::sendEvent(field, &commit);
        }
    }
    if (driver_commands::flag(command, "send")) {
        QToolButton *send = screen->sendButton();
        if (!send->isVisibleTo(screen) || !send->isEnabled())
            throw std::runtime_error("the send button cannot be pressed");
        send->click();
    }
    co_return Json{{"composer", field->toPlainText().toStdString()}};
});

DRIVER_COMMAND("openMemberPicker", [](Json command, DriverContext &c) -> QCoro::Task<Json> {
    MemberGroupArguments arguments;
    arguments.useType = int(integer(command, "use"));
    arguments.gId = text(command, "group");
    c.pages().pushPage(new MemberGroup(QVariant::fromValue(arguments)), Navigator::Transition::none);
    co_return picker(c);
});

DRIVER_COMMAND("picker", [](Json, DriverContext &c) -> QCoro::Task<Json> { co_return picker(c); });

DRIVER_COMMAND("tickPicker", [](Json command, DriverContext &c) -> QCoro::Task<Json> {
    PeoplePickerPage *page = topPicker(c);
    if (!page)
        throw std::runtime_error("no people picker is open");
    if (!page->isLoaded())
        throw std::runtime_error("the picker is still loading");
    const int row = page->list()->cellModel()->rowOfKey(QStringLiteral("user:") + text(command, "uid"));
    if (row < 0)
        throw std::runtime_error("the picker has no row " + text(command, "uid").toStdString());
    // What a click on the row runs.
    page->list()->activate(row);
    co_return picker(c);
});

DRIVER_COMMAND([](Json &state, const QString &, DriverContext &) {
    const GroupVm &groups = GroupVm::instance();
    Json cache = Json::array();
    for (const GroupInfoEntity &record : groups.groupMap().values()) {
        cache.push_back(Json{{"id", record.g_id.value_or(QString()).toStdString()},
                             {"name", record.g_name.value_or(QString()).toStdString()},
                             {"number", record.groupNumber.value_or(QString()).toStdString()},
                             {"owner", record.g_owner_user_uid.value_or(QString()).toStdString()},
                             {"approval", record.groupingVerification.value_or(QString()).toStdString()}});
    }
    state["groupCache"] = cache;
    const ChatVM &chat = ChatVM::instance();
    state["openGroup"] = Json{{"id", chat.targetChatType() == 2 ? chat.targetId().toStdString() : ""},
                              {"hasGroup", groups.hasGroup()},
                              {"amAdmin", groups.amAdmin()}};
});

} // namespace driver_group_membership_commands
