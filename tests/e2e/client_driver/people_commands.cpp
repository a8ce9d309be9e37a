// The driver's commands over a person's dynamics page and the follow lists, as a user meets them.
//
//   {"cmd":"peopleFromGroupCard"}                  on the top post page: its group card, then the owner's
//                                                  row; waits for the owner's page and their record ->
//                                                  the "peopleState" answer
//   {"cmd":"peopleState"}                          the top person page: {"open", "userId", "name", "follow":
//                                                  the switch's text, "followShown", "fans": the fans
//                                                  counter's text}
//   {"cmd":"peopleFollowSwitch"}                   a click on the follow switch; waits for its text to
//                                                  change -> the "peopleState" answer
//   {"cmd":"peopleRefresh"}                        a pull on the selected tab; waits for its end -> the
//                                                  "peopleState" answer
//   {"cmd":"peopleCounter","counter"}              a click on the "follows" or "fans" counter; waits for
//                                                  the list page's rows -> the "followListState" answer
//   {"cmd":"followListState"}                      the top follow list page: {"open", "tab", "rows":
//                                                  [{"userId", "name", "button"}]}
//   {"cmd":"followListButton","row"}               a click on that row's button; waits for its text to
//                                                  change -> the "followListState" answer

#include <QApplication>
#include <QCoro/QCoroTimer>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabBar>

#include <chrono>
#include <functional>

#include "app/components/list/refresh_list_view.h"
#include "app/dynamics/views/follow_view.h"
#include "app/dynamics/views/note_details_image.h"
#include "app/dynamics/views/other_dynamics_people_info.h"
#include "app/dynamics/vm/other_dynamic_people_info_vm.h"
#include "app/dynamics/widgets/follow_row_delegate.h"
#include "app/dynamics/widgets/follow_user_model.h"
#include "app/dynamics/widgets/group_chat_square_sort_dialog.h"
#include "app/dynamics/widgets/post_grid_view.h"
#include "app/router/navigator.h"
#include "tests/e2e/client_driver/driver_commands.h"

namespace driver_people_commands {

using driver_commands::integer;
using driver_commands::text;
using driver_commands::top;

// Tests the condition before each 20 ms sleep, up to 400 times, then once more: about 8 seconds in
// all. A condition that already holds returns without sleeping; one first seen true on the third
// look costs about 40 ms. The condition is taken by value, so a caller's temporary lambda lives on
// in the coroutine while it is suspended. Conditions run long after the caller built them, so they
// should hold pages through QPointer.
QCoro::Task<bool> peopleSoon(std::function<bool()> holds)
{
    for (int i = 0; i < 400; ++i) {
        if (holds())
            co_return true;
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    }
    co_return holds();
}

// Delivers a press and a release straight to the target, with the point given in the target's own
// coordinates. There is no hit test, so the target gets them even if another widget covers it.
// sendEvent is synchronous: the handlers have run when this returns, and the target must still
// exist after the press for the release to reach it.
void peopleClick(QWidget *target, const QPoint &at)
{
    const QPointF local(at);
    const QPointF global(target->mapToGlobal(at));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    // The buttons argument describes the state after the event, hence no button here but the left
    // one in the press.
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

// The uppermost post page on the navigator.
NoteDetailsImage &upperPostPage(DriverContext &context)
{
    NoteDetailsImage *found = nullptr;
    // The loop does not stop at a match, so the last post page in the navigator's order wins. With
    // post pages at positions 0 and 2 and another kind of page at 3, it returns the one at 2; a
    // page of another class above the post does not get in the way.
    for (QWidget *w : context.pages().widgets()) {
        if (auto *page = qobject_cast<NoteDetailsImage *>(w))
            found = page;
    }
    if (!found)
        throw std::runtime_error("a post page is not open");
    return *found;
}

// Reads the texts from the widgets, so the answer is what the page shows at that moment. Callers
// that have just changed something must wait for the change first.
Json peopleStateOf(OtherDynamicsPeopleInfo &page)
{
    return Json{{"open", true},
                {"userId", page.vm()->userId()},
                {"name", page.nameLabel()->text()},
                {"follow", page.followButton()->text()},
                {"followShown", !page.followButton()->isHidden()},
                {"fans", page.fansCounter()->text()}};
}

Json followListOf(FollowView &page)
{
    Json rows = Json::array();
    FollowUserModel *model = page.model();
    for (int r = 0; r < model->rowCount(); ++r) {
        // The texts come from the delegate's layout of the row, the one used for the row on
        // screen, and not from the model's fields. Only the user's id is read from the model.
        const RowLayout l = page.delegate()->layoutInView(page.list(), model->index(r));
        rows.push_back(Json{{"userId", model->userAt(model->index(r))->userId},
                            {"name", l.text(QStringLiteral("name"))},
                            {"button", l.text(QStringLiteral("follow"))}});
    }
    return Json{{"open", true}, {"tab", page.tabBar()->currentIndex()}, {"rows", rows}};
}

} // namespace driver_people_commands

using namespace driver_people_commands;

DRIVER_COMMAND("peopleFromGroupCard", [](Json, DriverContext &c) -> QCoro::Task<Json> {
    // The pages are clicked where they lie: they must be on screen (offscreen) and laid out.
    if (!c.pages().isVisible())
        c.pages().show();
    NoteDetailsImage &post = upperPostPage(c);
    // The cast yields null both when no panel opened and when it is of another class, and either
    // ends in the error below. The pointer is guarded because the panel can close during the
    // waits.
    const QPointer<GroupChatSquareSortDialog> card(
        qobject_cast<GroupChatSquareSortDialog *>(post.openGroupCard()));
    if (!card)
        throw std::runtime_error("the post links no group");
    // Loaded data alone is not enough: the click goes to the centre of the owner's row, so the row
    // must also be visible and have a size.
    if (!co_await peopleSoon([card] {
            return card && card->group().has_value() && card->ownerRow()->isVisible() &&
                   !card->ownerRow()->rect().isEmpty();
        }))
        throw std::runtime_error("the group did not load");
    QWidget *row = card->ownerRow();
    peopleClick(row, row->rect().center());
    Navigator *pages = &c.pages();
    // The top page is looked up anew on each pass, since the owner's page does not exist yet when
    // the wait begins. A page that is open but still without its record does not end the wait.
    if (!co_await peopleSoon([pages] {
            auto *page = qobject_cast<OtherDynamicsPeopleInfo *>(pages->topPage());
            return page && page->vm()->person().has_value();
        }))
        throw std::runtime_error("the owner's page did not open");
    co_return peopleStateOf(*top<OtherDynamicsPeopleInfo>(c));
});

DRIVER_COMMAND("peopleState", [](Json, DriverContext &c) -> QCoro::Task<Json> {
    auto *page = qobject_cast<OtherDynamicsPeopleInfo *>(c.pages().topPage());
    co_return page ? peopleStateOf(*page) : Json{{"open", false}};
});

DRIVER_COMMAND("peopleFollowSwitch", [](Json, DriverContext &c) -> QCoro::Task<Json> {
    OtherDynamicsPeopleInfo *page = top<OtherDynamicsPeopleInfo>(c);
    // Must be read before the click, because the click's handlers run inside peopleClick and may
    // change the text at once. Read afterwards, it could already be the new text and the wait
    // would never see a difference.
    const QString before = page->followButton()->text();
    QPushButton *button = page->followButton();
    peopleClick(button, button->rect().center());
    const QPointer<OtherDynamicsPeopleInfo> guard(page);
    if (!co_await peopleSoon([guard, before] { return guard && guard->followButton()->text() != before; }))
        throw std::runtime_error("the follow switch did not change");
    co_return peopleStateOf(*guard);
});

DRIVER_COMMAND("peopleRefresh", [](Json, DriverContext &c) -> QCoro::Task<Json> {
    OtherDynamicsPeopleInfo *page = top<OtherDynamicsPeopleInfo>(c);
    // Takes the posts grid if visible, else the collects grid if visible, else the fan groups list
    // without testing it. The casts give the inner branches one common type. A widget that is not
    // a RefreshListView gives null, which is reported like a refresh that did not start.
    auto *list = qobject_cast<RefreshListView *>(page->postsGrid()->isVisible() ? page->postsGrid()
                                                 : page->collectsGrid()->isVisible()
                                                     ? static_cast<QWidget *>(page->collectsGrid())
                                                     : static_cast<QWidget *>(page->fanGroupsList()));
    if (!list || !list->startRefresh())
        throw std::runtime_error("the page did not refresh");
    const QPointer<RefreshListView> guard(list);
    // A list destroyed during the refresh keeps the condition false, so that case ends in the
    // error once the wait runs out, not in a success.
    if (!co_await peopleSoon([guard] { return guard && !guard->isRefreshing(); }))
        throw std::runtime_error("the refresh did not end");
    co_return peopleStateOf(*top<OtherDynamicsPeopleInfo>(c));
});

DRIVER_COMMAND("peopleCounter", [](Json command, DriverContext &c) -> QCoro::Task<Json> {
    OtherDynamicsPeopleInfo *page = top<OtherDynamicsPeopleInfo>(c);
    const QString which = text(command, "counter");
    // Any value other than "fans" selects the follows counter.
    QPushButton *counter = which == QLatin1String("fans") ? page->fansCounter() : page->followsCounter();
    peopleClick(counter, counter->rect().center());
    Navigator *pages = &c.pages();
    // Needs at least one row, so a person with an empty list ends in the error after the full wait
    // and not in an empty answer.
    if (!co_await peopleSoon([pages] {
            auto *list = qobject_cast<FollowView *>(pages->topPage());
            return list && list->model()->rowCount() > 0;
        }))
        throw std::runtime_error("the follow list shows nobody");
    co_return followListOf(*top<FollowView>(c));
});

DRIVER_COMMAND("followListState", [](Json, DriverContext &c) -> QCoro::Task<Json> {
    auto *page = qobject_cast<FollowView *>(c.pages().topPage());
    co_return page ? followListOf(*page) : Json{{"open", false}};
});

DRIVER_COMMAND("followListButton", [](Json command, DriverContext &c) -> QCoro::Task<Json> {
    FollowView *page = top<FollowView>(c);
    const int row = int(integer(command, "row"));
    // Rows count from 0: with 3 rows, 0 to 2 are accepted. The check comes before the index is
    // used for layout and scrolling.
    if (row < 0 || row >= page->model()->rowCount())
        throw std::runtime_error("no such row");
    const QModelIndex index = page->model()->index(row);
    const RowLayout layout = page->delegate()->layoutInView(page->list(), index);
    const QString before = layout.text(QStringLiteral("follow"));
    // Scrolling moves the row, so the button's rectangle is computed again afterwards and the
    // earlier layout serves only for its text. For example, a button at y 900 in a viewport 600
    // high lies outside it until the scroll brings it up.
    page->list()->scrollTo(index);
    // The click goes to the viewport, where an item view receives its mouse events; the button is
    // a region in the delegate's layout, not a widget that could be clicked itself.
    peopleClick(page->list()->viewport(),
                page->delegate()->layoutInView(page->list(), index).rect(QStringLiteral("follow")).center());
    const QPointer<FollowView> guard(page);
    if (!co_await peopleSoon([guard, row, before] {
            // The list may shrink while waiting, so the row is checked against the current count
            // before it is laid out. If the row is gone for good, the condition stays false and
            // the command reports an error.
            return guard && row < guard->model()->rowCount() &&
                   guard->delegate()
                           ->layoutInView(guard->list(), guard->model()->index(row))
                           .text(QStringLiteral("follow")) != before;
        }))
        throw std::runtime_error("the row's button did not change");
    co_return followListOf(*guard);
});
