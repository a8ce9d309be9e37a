// The driver's commands of group administration, over the real pages on the driver's navigator: the
// management page and the pages it leads to, the member picker, their switches and their list rows. The
// commands show the navigator on their first use (offscreen), so the pages lay out and a row takes a mouse
// click as on screen.
//
//   {"cmd":"adminPage","route","group"}     pushes the page of that route ("/manageGroup",
//                                           "/applyGroupMember", "/setGroupAdmin", "/setGroupProhibitMsg")
//                                           for the group, as the group info page and the chat screen's
//                                           banner open them
//   {"cmd":"adminPicker","use","group"}     pushes the member picker ("/memberGroup") for that use
//   {"cmd":"adminSwitch","name","on"}       clicks the switch titled `name` on the top page when it does not
//                                           stand at `on` -> {"clicked"}
//   {"cmd":"adminTick","uids"}              taps the rows of those users in the top picker, as a tap on a
//                                           row does (refused while the picker is loading or a user is not
//                                           listed) -> {"ticked"}
//   {"cmd":"adminRowTap","key","region"}    presses and releases the left button in that region of a row of
//                                           the top page's lists: a member's row by the member's uid, an
//                                           invitation by the invited user's uid
//
// "state" answers "groupAdmin": the open group as GroupVm holds it ("openGroup", "hasGroup", "amAdmin",
// "amMuted", "owner", "verification", "allMute", "privacy", "admins", "muted"), the cached group ids
// ("cached"), the topmost group chat screen's input area and mute notice ("composer", "mutedNotice": null
// without such a screen), the close events of group pages seen so far ("closeEvents": [{groupId, reason}]),
// the conversation row of the state's chat as the messages tab lays it out ("row": {title, preview, join}
// or null), the top picker's rows ("picker": {loaded, rows: [{uid, ticked}]} or null), and the rows of the
// top page's lists ("listRows": [{key, texts: {region: text}}]) and the values its settings rows show beside
// their texts ("rowValues": {text: value}).

#include <QAbstractItemView>
#include <QApplication>
#include <QListView>
#include <QMouseEvent>
#include <QPointer>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>

#include "app/components/list/row_delegate.h"
#include "app/event/close_group_info_event.h"
#include "app/event/event_bus.h"
#include "app/main.h"
#include "app/router/routes.h"
#include "app/views/chat/chat_group.h"
#include "app/views/chat/entity/member_group_arguments.h"
#include "app/views/chat/group/apply_group_member.h"
#include "app/views/chat/group/group_admin_widgets.h"
#include "app/views/chat/group/group_vm.h"
#include "app/views/chat/widget/chat_setting_switch.h"
#include "app/views/contact/widget/friends_cell.h"
#include "app/views/contact/widget/people_picker_page.h"
#include "app/views/message/session_filter_model.h"
#include "app/views/message/session_row_delegate.h"
#include "app/views/message/session_vm.h"
#include "app/views/my/set/widgets/settings_row.h"
#include "tests/e2e/client_driver/driver_commands.h"

namespace driver_group_admin_commands {

using driver_commands::integer;
using driver_commands::text;

// What the commands keep between calls: the close events seen since the first command or state, and the
// delegate that lays out a conversation row.
struct Kept {
    Json closeEvents = Json::array();
    bool listening = false;
    QPointer<SessionRowDelegate> rowDelegate;
};

Kept &kept()
{
    static Kept k;
    return k;
}

void listen(DriverContext &c)
{
    Kept &k = kept();
    if (k.listening)
        return;
    k.listening = true;
    app_main::eventBus().on<CloseGroupInfoEvent>(&c.toastHost(), [](const CloseGroupInfoEvent &e) {
        kept().closeEvents.push_back(Json{{"groupId", e.groupId.toStdString()}, {"reason", e.reason}});
    });
}

// The navigator on screen (offscreen), its layouts done, so rows have their places.
Navigator &shownPages(DriverContext &c)
{
    listen(c);
    Navigator &pages = c.pages();
    if (!pages.isVisible())
        pages.show();
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    return pages;
}

// The driver's navigator when something made it already (asking the context would make one): the one
// root navigator that is a window of its own.
Navigator *existingPages()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *navigator = qobject_cast<Navigator *>(w); navigator && navigator->isRoot())
            return navigator;
    }
    return nullptr;
}

QWidget *top(DriverContext &c)
{
    QWidget *w = shownPages(c).topWidget();
    if (!w)
        throw std::runtime_error("nothing is open");
    return w;
}

void push(DriverContext &c, QWidget *page, const QString &route)
{
    if (!page)
        throw std::runtime_error("no page for " + route.toStdString());
    shownPages(c).pushPage(page, Navigator::Transition::none);
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

DRIVER_COMMAND("adminPage", [](Json command, DriverContext &c) -> QCoro::Task<Json> {
    const QString route = text(command, "route");
    push(c, app_index::onGenerateRoute(route, QVariant(text(command, "group"))), route);
    co_return Json::object();
});

DRIVER_COMMAND("adminPicker", [](Json command, DriverContext &c) -> QCoro::Task<Json> {
    MemberGroupArguments arguments;
    arguments.useType = int(integer(command, "use"));
    arguments.gId = text(command, "group");
    const QString route = QStringLiteral("/memberGroup");
    push(c, app_index::onGenerateRoute(route, QVariant::fromValue(arguments)), route);
    co_return Json::object();
});

DRIVER_COMMAND("adminSwitch", [](Json command, DriverContext &c) -> QCoro::Task<Json> {
    QWidget *page = top(c);
    const QString name = text(command, "name");
    const bool on = driver_commands::flag(command, "on");
    for (ChatSettingSwitch *toggle : page->findChildren<ChatSettingSwitch *>()) {
        if (toggle->accessibleName() != name || !toggle->isVisibleTo(page))
            continue;
        if (!toggle->isEnabled())
            throw std::runtime_error("the switch \"" + name.toStdString() + "\" is disabled");
        const bool click = toggle->isChecked() != on;
        if (click)
            toggle->click();
        co_return Json{{"clicked", click}};
    }
    throw std::runtime_error("no switch \"" + name.toStdString() + "\" on " +
                             page->metaObject()->className());
});

DRIVER_COMMAND("adminTick", [](Json command, DriverContext &c) -> QCoro::Task<Json> {
    auto *picker = qobject_cast<PeoplePickerPage *>(top(c));
    if (!picker)
        throw std::runtime_error("the top page is not a picker");
    if (!picker->isLoaded())
        throw std::runtime_error("the picker is still loading");
    Json ticked = Json::array();
    for (const Json &uid : command.value("uids", Json::array())) {
        const QString key = uid.is_string() ? QString::fromStdString(uid.get<std::string>()) : QString();
        const int row = picker->list()->cellModel()->rowOfKey(FriendsCell{.userId = key}.key());
        if (key.isEmpty() || row < 0)
            throw std::runtime_error("the picker does not list " + key.toStdString());
        picker->list()->activate(row);
        ticked.push_back(key.toStdString());
    }
    co_return Json{{"ticked", ticked}};
});

// The key of a row of an administration list: the member's uid, or the invited user's uid.
QString rowKey(const QAbstractItemModel *model, const QModelIndex &index)
{
    if (const auto *members = qobject_cast<const GroupMemberRowModel *>(model)) {
        const GroupMemberInfoEntity *member = members->memberAt(index);
        return member ? member->uid() : QString();
    }
    if (const auto *requests = qobject_cast<const ApplyGroupRowModel *>(model)) {
        const ApplyGroupEntity *request = requests->requestAt(index);
        return request ? request->beUserUid : QString();
    }
    return QString();
}

// The member and invitation lists of `page` that the user sees.
QList<QListView *> rowLists(QWidget *page)
{
    QList<QListView *> out;
    for (QListView *view : page->findChildren<QListView *>()) {
        const QAbstractItemModel *model = view->model();
        const bool ours = qobject_cast<const GroupMemberRowModel *>(model) ||
                          qobject_cast<const ApplyGroupRowModel *>(model);
        if (ours && view->isVisibleTo(page) && qobject_cast<RowDelegate *>(view->itemDelegate()))
            out << view;
    }
    return out;
}

DRIVER_COMMAND("adminRowTap", [](Json command, DriverContext &c) -> QCoro::Task<Json> {
    QWidget *page = top(c);
    const QString key = text(command, "key");
    const QString region = text(command, "region");
    for (QListView *view : rowLists(page)) {
        const QAbstractItemModel *model = view->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            if (rowKey(model, index) != key)
                continue;
            const auto *delegate = static_cast<RowDelegate *>(view->itemDelegate());
            const QRect rect = delegate->layoutInView(view, index).rect(region);
            if (rect.isEmpty())
                throw std::runtime_error("the row of " + key.toStdString() + " has no " +
                                         region.toStdString());
            view->scrollTo(index);
            const QPoint at = delegate->layoutInView(view, index).rect(region).center();
            const QPoint global = view->viewport()->mapToGlobal(at);
            QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                              Qt::NoModifier);
            QApplication::sendEvent(view->viewport(), &press);
            QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                                Qt::NoModifier);
            QApplication::sendEvent(view->viewport(), &release);
            co_return Json::object();
        }
    }
    throw std::runtime_error("no row of " + key.toStdString() + " on " + page->metaObject()->className());
});

Json uidsOf(const QList<GroupMemberInfoEntity> &members)
{
    Json out = Json::array();
    for (const GroupMemberInfoEntity &m : members)
        out.push_back(m.uid().toStdString());
    return out;
}

// The row of the group conversation `chat` as the messages tab lays it out, null when it is not listed.
Json conversationRow(const QString &chat, DriverContext &c)
{
    const std::optional<SessionEntity> session =
        chat.isEmpty() ? std::nullopt : SessionVm::instance().getSessionByToUid(chat, 2);
    if (!session)
        return Json();
    Kept &k = kept();
    if (!k.rowDelegate)
        k.rowDelegate = new SessionRowDelegate(&c.toastHost());
    QStandardItemModel model;
    auto *item = new QStandardItem;
    item->setData(QVariant::fromValue(*session), SessionFilterModel::SessionRole);
    model.appendRow(item);
    QStyleOptionViewItem option;
    option.font = QApplication::font();
    option.rect = QRect(0, 0, 400, SessionRowDelegate::kRowHeight);
    const RowLayout layout = k.rowDelegate->layoutRow(option, model.index(0, 0));
    return Json{{"title", layout.text(QStringLiteral("title")).toStdString()},
                {"preview", layout.text(QStringLiteral("preview")).toStdString()},
                {"join", layout.text(QStringLiteral("join")).toStdString()}};
}

DRIVER_COMMAND([](Json &state, const QString &chat, DriverContext &c) {
    listen(c);
    const GroupVm &vm = GroupVm::instance();
    Json out = Json::object();
    const std::optional<GroupInfoEntity> &info = vm.groupInfo();
    const auto field = [&](const std::optional<QString> GroupInfoEntity::*key) {
        return info ? ((*info).*key).value_or(QString()).toStdString() : std::string();
    };
    out["openGroup"] = info ? info->gid().toStdString() : std::string();
    out["hasGroup"] = vm.hasGroup();
    out["amAdmin"] = vm.amAdmin();
    out["amMuted"] = vm.amMuted();
    out["owner"] = field(&GroupInfoEntity::g_owner_user_uid);
    out["verification"] = field(&GroupInfoEntity::groupingVerification);
    out["allMute"] = field(&GroupInfoEntity::allPersonProhibitMsg);
    out["privacy"] = field(&GroupInfoEntity::privacyGroups);
    out["admins"] = uidsOf(vm.adminList());
    out["muted"] = uidsOf(vm.muteList());
    Json cached = Json::array();
    for (const QString &gid : vm.groupMap().keys())
        cached.push_back(gid.toStdString());
    out["cached"] = cached;

    out["composer"] = Json();
    out["mutedNotice"] = Json();
    Navigator *navigator = existingPages();
    const QList<QWidget *> pages = navigator ? navigator->widgets() : QList<QWidget *>();
    for (auto it = pages.crbegin(); it != pages.crend(); ++it) {
        if (auto *screen = qobject_cast<ChatGroup *>(*it)) {
            out["composer"] = screen->inputArea()->isVisibleTo(screen);
            out["mutedNotice"] = screen->mutedNotice()->isVisibleTo(screen);
            break;
        }
    }
    out["closeEvents"] = kept().closeEvents;
    out["row"] = conversationRow(chat, c);

    QWidget *topWidget = navigator ? navigator->topWidget() : nullptr;
    out["picker"] = Json();
    if (auto *picker = qobject_cast<PeoplePickerPage *>(topWidget)) {
        Json rows = Json::array();
        for (const FriendsCell &cell : picker->list()->cellModel()->cells()) {
            if (cell.userId)
                rows.push_back(Json{{"uid", cell.userId->toStdString()}, {"ticked", cell.isSelected}});
        }
        out["picker"] = Json{{"loaded", picker->isLoaded()}, {"rows", rows}};
    }
    Json listRows = Json::array();
    if (topWidget) {
        for (QListView *view : rowLists(topWidget)) {
            const auto *delegate = static_cast<RowDelegate *>(view->itemDelegate());
            const QAbstractItemModel *model = view->model();
            for (int row = 0; row < model->rowCount(); ++row) {
                const QModelIndex index = model->index(row, 0);
                Json texts = Json::object();
                const RowLayout layout = delegate->layoutInView(view, index);
                for (const RowLayout::Region &r : layout.regions()) {
                    if (!r.text.isEmpty())
                        texts[r.name.toStdString()] = r.text.toStdString();
                }
                listRows.push_back(Json{{"key", rowKey(model, index).toStdString()}, {"texts", texts}});
            }
        }
    }
    out["listRows"] = listRows;
    Json rowValues = Json::object();
    if (topWidget) {
        for (SettingsRow *row : topWidget->findChildren<SettingsRow *>()) {
            if (row->isVisibleTo(topWidget) && !row->value().isEmpty())
                rowValues[row->text().toStdString()] = row->value().toStdString();
        }
    }
    out["rowValues"] = rowValues;
    state["groupAdmin"] = out;
});

} // namespace driver_group_admin_commands
