// The driver's commands over a circle's members, sub-leaders and linked groups, as a leader or member meets
// them:
//
//   {"cmd":"openCircleGroups","circle","manage"}   pushes the circle's linked groups (member's list, or the
//                                                  leader's with `manage`) and waits for them ->
//                                                  "circleGroups"
//   {"cmd":"circleGroups"}                         the shown list: {"empty": the empty text shows, "groups":
//                                                  [{"id", "name", "count", "pill"}]}
//   {"cmd":"circleGroupsLink","groups":[ids]}      on the leader's list: "添加", those groups ticked in the
//                                                  picker (the group cache loaded first), "完成", and the
//                                                  wait for the reloaded list -> "circleGroups"
//   {"cmd":"circleGroupTap","group"}               a tap on that group's row and the wait for what it does ->
//                                                  {"top": the class of the top page, "toasts": every toast}
//   {"cmd":"openCircleMembers","circle"}           pushes the members page and waits for its first page ->
//                                                  "circleMembers"
//   {"cmd":"circleMembers"}                        {"total": the statistics line, "rows": [{"uid", "name",
//                                                  "role", "banned", "button"}]}
//   {"cmd":"circleMemberBan","uid"}                a tap on that member's ban button and the wait for the
//                                                  row to flip -> "circleMembers"
//   {"cmd":"circleAppointSubLeader","circle","uid"} the sub-leader page, "设置小圈主", that member ticked,
//                                                  "添加(1)", and the wait for the page's count -> {"count"}
//   {"cmd":"openCircleAdminHub","circle"}          pushes the management hub and waits for the role record
//                                                  -> {"badge": the role badge, "leaderCard": it shows}

#include <QLabel>
#include <QListView>
#include <QPushButton>

#include <QCoro/QCoroTimer>

#include <chrono>
#include <functional>

#include "app/components/list/refresh_list_view.h"
#include "app/views/chat/group/group_vm.h"
#include "app/views/circle/circle_leader_add_group_view.h"
#include "app/views/circle/circle_leader_admin_people_view.h"
#include "app/views/circle/circle_leader_admin_set_little_view.h"
#include "app/views/circle/circle_leader_admin_view.h"
#include "app/views/circle/widget/circle_group_rows.h"
#include "app/views/circle/widget/circle_member_rows.h"
#include "tests/e2e/client_driver/driver_commands.h"

namespace driver_circle_members_commands {

using namespace driver_commands;

// Polls `holds` for at most 4 seconds, within the test's bound for an answer.
QCoro::Task<bool> membersEventually(std::function<bool()> holds)
{
    // Two hundred rounds of 20 ms make up the 4 seconds. The condition is tested before the first
    // sleep, so one that already holds costs no delay, and awaiting the sleep lets the event loop
    // run the very work being waited for.
    for (int i = 0; i < 200; ++i) {
        if (holds())
            co_return true;
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    }
    // One more test after the last sleep, so a change that lands in the final 20 ms still counts.
    co_return holds();
}

// Reads a row as its delegate lays it out rather than as the model stores it, so the answers carry
// the text a user would see. A region the row's layout lacks gives an empty string, not an error.
QString regionText(RowDelegate *delegate, QAbstractItemView *view, int row, const char *region)
{
    // Item views put off their layout until the event loop gets to it; forcing it here keeps a row
    // read right after a model change from being measured against old geometry.
    view->doItemsLayout();
    const RowLayout layout = delegate->layoutInView(view, view->model()->index(row, 0));
    return layout.contains(QLatin1String(region)) ? layout.text(QLatin1String(region)) : QString();
}

// The id comes from the model, since rowOfGroup matches on it, while the name, count and pill are
// the drawn texts. An empty model gives an empty "groups" array, and "empty" is reported
// separately from the label itself.
Json groupsState(CircleLeaderAddGroupView &page)
{
    Json groups = Json::array();
    for (int row = 0; row < page.model()->size(); ++row) {
        groups.push_back(Json{{"id", page.model()->at(row).groupId},
                              {"name", regionText(page.delegate(), page.list(), row, "name")},
                              {"count", regionText(page.delegate(), page.list(), row, "count")},
                              {"pill", regionText(page.delegate(), page.list(), row, "pill")}});
    }
    // isVisibleTo asks whether the label would show if the page did, so the answer does not depend
    // on the page's own window being on screen.
    return Json{{"empty", page.emptyLabel()->isVisibleTo(&page)}, {"groups", std::move(groups)}};
}

// Mixes two sources: uid and nickname come from the member's record, with a missing nickname given
// as an empty string, and the rest from the drawn row. "banned" is therefore the text of that
// region, empty when the row has none, and not a boolean.
Json membersState(CircleLeaderAdminPeopleView &page)
{
    Json rows = Json::array();
    for (int row = 0; row < page.model()->size(); ++row) {
        const CircleAdminPeopleDetailEntity &member = page.model()->at(row);
        rows.push_back(Json{{"uid", circle_member_rows::uidText(member)},
                            {"name", member.nickname.value_or(QString())},
                            {"role", regionText(page.delegate(), page.list(), row, "role")},
                            {"banned", regionText(page.delegate(), page.list(), row, "banned")},
                            {"button", regionText(page.delegate(), page.list(), row, "ban")}});
    }
    return Json{{"total", page.totalLabel()->text()}, {"rows", std::move(rows)}};
}

// Counts the page's loaded signal and returns once the first one has arrived. The page can be
// deleted while this waits, so the raw pointer is handed back only after the guard confirms it
// still exists.
QCoro::Task<CircleLeaderAddGroupView *> pushGroups(DriverContext &c, std::int64_t circle, bool manage)
{
    auto *page = new CircleLeaderAddGroupView(circle, manage);
    // Shared, because both the connection and the polling lambda hold the counter, and neither may
    // outlive it.
    auto loads = std::make_shared<int>(0);
    // Connected before the page is pushed, so that a load finishing during the push is still
    // counted.
    QObject::connect(page, &CircleLeaderAddGroupView::loaded, page, [loads] { ++*loads; });
    c.pages().pushPage(page, Navigator::Transition::none);
    const QPointer<CircleLeaderAddGroupView> guard(page);
    if (!co_await membersEventually([loads] { return *loads > 0; }) || !guard)
        throw std::runtime_error("the linked groups did not load");
    co_return page;
}

// Gives the first row with that id, or -1 for none. circleGroupsLink also uses it as its test for
// whether a group has arrived in the list.
int rowOfGroup(CircleLeaderAddGroupView &page, const QString &gid)
{
    for (int row = 0; row < page.model()->size(); ++row) {
        if (page.model()->at(row).groupId == gid)
            return row;
    }
    return -1;
}

DRIVER_COMMAND("openCircleGroups", [](Json command, DriverContext &c) -> QCoro::Task<Json> {
    CircleLeaderAddGroupView *page =
        co_await pushGroups(c, integer(command, "circle"), flag(command, "manage"));
    co_return groupsState(*page);
});

DRIVER_COMMAND("circleGroups", [](Json, DriverContext &c) -> QCoro::Task<Json> {
    co_return groupsState(*top<CircleLeaderAddGroupView>(c));
});

DRIVER_COMMAND("circleGroupsLink", [](Json command, DriverContext &c) -> QCoro::Task<Json> {
    CircleLeaderAddGroupView *page = top<CircleLeaderAddGroupView>(c);
    // The add button's absence is what tells the member's list from the leader's here.
    if (!page->addButton())
        throw std::runtime_error("the list is not the leader's");
    // The picker's offer is read as soon as the picker is on top, with no wait for a load of its
    // own, so the cache has to be filled before the button is pressed.
    co_await GroupVm::instance().getGroupList();
    QStringList ids;
    // Without a "groups" key the list stays empty: nothing is ticked, the done button is still
    // pressed, and the final wait holds at once because all_of is true of an empty range.
    for (const Json &id : command.value("groups", Json::array()))
        ids << QString::fromStdString(id.get<std::string>());
    const QPointer<CircleLeaderAddGroupView> guard(page);
    page->addButton()->click();
    CircleSelectGroupView *picker = nullptr;
    co_await membersEventually([&] {
        picker = qobject_cast<CircleSelectGroupView *>(c.pages().topPage());
        return picker != nullptr;
    });
    if (!picker)
        throw std::runtime_error("the group picker did not show");
    for (const QString &id : std::as_const(ids)) {
        int row = -1;
        // The position in offered() is used below as the row in the list's model, so the two must
        // keep the same order.
        for (int i = 0; i < picker->offered().size(); ++i) {
            if (picker->offered().at(i).gid() == id)
                row = i;
        }
        if (row < 0)
            throw std::runtime_error("the picker does not offer " + id.toStdString());
        // Emits the delegate's signal in place of a mouse event, so the row need not be scrolled
        // into view. The "name" region stands for a tap on the row.
        emit picker->delegate()->regionClicked(picker->list()->model()->index(row, 0),
                                               QStringLiteral("name"));
    }
    picker->doneButton()->click();
    // Waits for the outcome, not for a signal: with ids a and b, a list showing only a gives -1
    // for b and the polling goes on. Capturing locals by reference works because they live in this
    // coroutine's frame, which lasts through the wait.
    const bool linked = co_await membersEventually([&] {
        if (!guard)
            return false;
        return std::all_of(ids.cbegin(), ids.cend(),
                           [&](const QString &id) { return rowOfGroup(*guard, id) >= 0; });
    });
    if (!linked || !guard)
        throw std::runtime_error("the linked groups did not show the new ones");
    co_return groupsState(*guard);
});

DRIVER_COMMAND("circleGroupTap", [](Json command, DriverContext &c) -> QCoro::Task<Json> {
    CircleLeaderAddGroupView *page = top<CircleLeaderAddGroupView>(c);
    const int row = rowOfGroup(*page, text(command, "group"));
    if (row < 0)
        throw std::runtime_error("no row for that group");
    // Toasts from earlier commands are still in the list, so only growth past this count means the
    // tap raised one: with 2 before, the wait ends at 3.
    const qsizetype toastsBefore = c.toasts().size();
    emit page->delegate()->regionClicked(page->list()->model()->index(row, 0), QStringLiteral("name"));
    const QPointer<CircleLeaderAddGroupView> guard(page);
    Navigator *pages = &c.pages();
    // A tap may either open another page or raise a toast, and either ends the wait. The result is
    // ignored on purpose of the answer: if neither happens, the unchanged top page is reported.
    co_await membersEventually([&] { return pages->topPage() != guard || c.toasts().size() > toastsBefore; });
    // What else the tap does (a reload) lands shortly after.
    co_await QCoro::sleepFor(std::chrono::milliseconds(300));
    QWidget *shown = pages->topPage();
    Json toasts = Json::array();
    for (const QString &t : c.toasts())
        toasts.push_back(t);
    co_return Json{{"top", shown ? shown->metaObject()->className() : ""}, {"toasts", std::move(toasts)}};
});

DRIVER_COMMAND("openCircleMembers", [](Json command, DriverContext &c) -> QCoro::Task<Json> {
    auto *page = new CircleLeaderAdminPeopleView(integer(command, "circle"));
    c.pages().pushPage(page, Navigator::Transition::none);
    const QPointer<CircleLeaderAdminPeopleView> guard(page);
    // A filled record() is taken as the sign that the first page has arrived; the rows are read
    // straight after it.
    if (!co_await membersEventually([guard] { return guard && guard->record().has_value(); }) || !guard)
        throw std::runtime_error("the members did not load");
    co_return membersState(*guard);
});

DRIVER_COMMAND("circleMembers", [](Json, DriverContext &c) -> QCoro::Task<Json> {
    co_return membersState(*top<CircleLeaderAdminPeopleView>(c));
});

DRIVER_COMMAND("circleMemberBan", [](Json command, DriverContext &c) -> QCoro::Task<Json> {
    CircleLeaderAdminPeopleView *page = top<CircleLeaderAdminPeopleView>(c);
    const QString uid = text(command, "uid");
    int row = -1;
    for (int i = 0; i < page->model()->size(); ++i) {
        // Compares the same text form that membersState reports, so a uid from that answer can be
        // passed back unchanged.
        if (circle_member_rows::uidText(page->model()->at(i)) == uid)
            row = i;
    }
    if (row < 0)
        throw std::runtime_error("no row for that member");
    // The wait is for a change from this value, so one command serves both ways: a member who was
    // not banned must become banned, and a banned one must be released.
    const bool was = page->model()->at(row).banned();
    emit page->delegate()->regionClicked(page->list()->model()->index(row, 0), QStringLiteral("ban"));
    const QPointer<CircleLeaderAdminPeopleView> guard(page);
    // The row number is kept across the wait, which relies on the member staying at the same place
    // in the list.
    if (!co_await membersEventually([&] { return guard && guard->model()->at(row).banned() != was; }) ||
        !guard)
        throw std::runtime_error("the member's ban did not change");
    co_return membersState(*guard);
});

DRIVER_COMMAND("circleAppointSubLeader", [](Json command, DriverContext &c) -> QCoro::Task<Json> {
    auto *page = new CircleLeaderAdminSetLittleView(integer(command, "circle"));
    // Tells the two loads apart: 1 is the page's first load, 2 the one after the picker. Both
    // waits compare for equality, so a page that emitted the signal an extra time would make them
    // run out.
    auto reloads = std::make_shared<int>(0);
    QObject::connect(page, &CircleLeaderAdminSetLittleView::reloaded, page, [reloads] { ++*reloads; });
    c.pages().pushPage(page, Navigator::Transition::none);
    const QPointer<CircleLeaderAdminSetLittleView> guard(page);
    if (!co_await membersEventually([reloads] { return *reloads == 1; }) || !guard)
        throw std::runtime_error("the sub-leaders did not load");
    page->appointRow()->click();
    CircleLeaderAdminSelectPeopleView *picker = nullptr;
    co_await membersEventually([&] {
        picker = qobject_cast<CircleLeaderAdminSelectPeopleView *>(c.pages().topPage());
        // Being on top is not enough, as the candidates arrive later and the row search below
        // needs them.
        return picker && !picker->candidates().isEmpty();
    });
    if (!picker)
        throw std::runtime_error("the picker did not show candidates");
    const QString uid = text(command, "uid");
    int row = -1;
    for (int i = 0; i < picker->model()->size(); ++i) {
        if (circle_member_rows::uidText(picker->model()->at(i)) == uid)
            row = i;
    }
    if (row < 0)
        throw std::runtime_error("the picker does not offer that member");
    emit picker->delegate()->regionClicked(picker->list()->model()->index(row, 0), QStringLiteral("name"));
    picker->actionButton()->click();
    // The label is read only after the second reload; before it, the label would still show the
    // count from before the appointment.
    if (!co_await membersEventually([&] { return guard && *reloads == 2; }) || !guard)
        throw std::runtime_error("the page did not reload after the picker");
    co_return Json{{"count", guard->countLabel()->text()}};
});

DRIVER_COMMAND("openCircleAdminHub", [](Json command, DriverContext &c) -> QCoro::Task<Json> {
    auto *hub = new CircleLeaderAdminView(integer(command, "circle"));
    c.pages().pushPage(hub, Navigator::Transition::none);
    const QPointer<CircleLeaderAdminView> guard(hub);
    if (!co_await membersEventually([guard] { return guard && guard->loadFinished(); }) || !guard)
        throw std::runtime_error("the hub did not load its record");
    // Both widgets are looked up by object name, so renaming either in the hub raises no error
    // here: the badge would read as empty and the card as not shown.
    auto *badge = guard->findChild<QLabel *>(QStringLiteral("adminRoleBadge"));
    auto *card = guard->findChild<QWidget *>(QStringLiteral("adminLeaderCard"));
    // A card that does not exist and one that is hidden both answer false.
    co_return Json{{"badge", badge ? badge->text() : QString()},
                   {"leaderCard", card && card->isVisibleTo(guard)}};
});

} // namespace driver_circle_members_commands
