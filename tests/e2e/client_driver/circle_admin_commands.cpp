// The driver's commands over a circle's post management, as its managers meet it: from the circle's home
// through the management entry and the hub's "帖子管理" row, the pills of a post's card, and the home's
// list after a pull.
//
//   {"cmd":"openCircleAdminPosts","circle","name"}   pushes the circle's home, taps its management entry
//                                                    and the hub's "帖子管理" -> the "circleAdminPosts"
//                                                    answer
//   {"cmd":"openCircleAdminPostsDirectly","circle"}  pushes the post management page itself, as a client
//                                                    without the entry would reach the routes ->
//                                                    "circleAdminPosts"
//   {"cmd":"circleAdminPosts"}                       the shown page: {"ids", "pills": the first card's
//                                                    pill texts, "toast": the toast shown now}
//   {"cmd":"circleAdminPostPill","post","pill"}      a tap on that pill ("top", "remove", "restore") of the
//                                                    post's card and the wait for its answer ->
//                                                    "circleAdminPosts"
//   {"cmd":"circleHomePostIds"}                      pulls the shown circle home's list -> {"ids"}

#include <QAbstractButton>
#include <QPushButton>

#include "app/components/list/refresh_list_view.h"
#include "app/dynamics/entity/topic_entity.h"
#include "app/utils/im_toast.h"
#include "app/views/circle/circle_leader_admin_post_view.h"
#include "app/views/circle/circle_leader_admin_view.h"
#include "app/views/circle/circle_sort_home.h"
#include "app/views/circle/vm/circle_admin_post_vm.h"
#include "app/views/circle/vm/circle_sort_vm.h"
#include "app/views/uzone/widget/circle_post_delegate.h"
#include "tests/e2e/client_driver/driver_commands.h"

namespace driver_circle_admin_commands {

using namespace driver_commands;

Json postIds(const CirclePostModel &model)
{
    Json ids = Json::array();
    for (const DynamicsDetailEntity &post : model.records())
        ids.push_back(post.id.value_or(0));
    return ids;
}

Json adminPostsState(CircleLeaderAdminPostView &view)
{
    Json pills = Json::array();
    if (view.vm()->size() > 0) {
        const RowLayout card = view.delegate()->layoutInView(view.list(), view.vm()->index(0));
        for (const RowLayout::Region &r : card.regions())
            if (r.name.startsWith(QLatin1String("pill:")))
                pills.push_back(r.text.toStdString());
    }
    return Json{
        {"ids", postIds(*view.vm())}, {"pills", pills}, {"toast", IMToast::currentText().toStdString()}};
}

// Waits for the page's first load to end, well or not.
QCoro::Task<Json> settledAdminPosts(CircleLeaderAdminPostView &view)
{
    const QPointer<CircleLeaderAdminPostView> guard(&view);
    co_await pollUntil([guard] {
        return !guard || (!guard->vm()->isLoading() && (guard->vm()->hasLoaded() || guard->vm()->hasError()));
    });
    if (!guard)
        throw std::runtime_error("the post management page went");
    co_return adminPostsState(*guard);
}

DRIVER_COMMAND("openCircleAdminPosts", [](Json command, DriverContext &c) -> QCoro::Task<Json> {
    TopicEntity record;
    record.id = integer(command, "circle");
    record.name = text(command, "name");
    auto *home = new CircleSortHome(record);
    c.pages().pushPage(home, Navigator::Transition::none);
    const QPointer<CircleSortHome> guard(home);
    if (!co_await pollUntil([guard] { return guard && guard->manageButton()->isVisibleTo(guard); }))
        throw std::runtime_error("the circle's home shows no management entry");
    guard->manageButton()->click();
    CircleLeaderAdminView *hub = nullptr;
    co_await pollUntil([&] {
        hub = qobject_cast<CircleLeaderAdminView *>(c.pages().topPage());
        return hub && hub->loadFinished();
    });
    if (!hub)
        throw std::runtime_error("the management hub did not open");
    auto *row = hub->findChild<QPushButton *>(QStringLiteral("adminPosts"));
    if (!row)
        throw std::runtime_error("the hub has no posts row");
    row->click();
    CircleLeaderAdminPostView *view = nullptr;
    co_await pollUntil([&] {
        view = qobject_cast<CircleLeaderAdminPostView *>(c.pages().topPage());
        return view != nullptr;
    });
    if (!view)
        throw std::runtime_error("the post management page did not open");
    co_return co_await settledAdminPosts(*view);
});

DRIVER_COMMAND("openCircleAdminPostsDirectly", [](Json command, DriverContext &c) -> QCoro::Task<Json> {
    auto *view = new CircleLeaderAdminPostView(integer(command, "circle"));
    c.pages().pushPage(view, Navigator::Transition::none);
    co_return co_await settledAdminPosts(*view);
});

DRIVER_COMMAND("circleAdminPosts", [](Json, DriverContext &c) -> QCoro::Task<Json> {
    co_return adminPostsState(*top<CircleLeaderAdminPostView>(c));
});

DRIVER_COMMAND("circleAdminPostPill", [](Json command, DriverContext &c) -> QCoro::Task<Json> {
    CircleLeaderAdminPostView *view = top<CircleLeaderAdminPostView>(c);
    const std::int64_t id = integer(command, "post");
    const int row = view->vm()->rowOfId(id);
    if (row < 0)
        throw std::runtime_error("the page shows no such post");
    const QString pill = QStringLiteral("pill:") + text(command, "pill");
    view->list()->scrollTo(view->vm()->index(row), QAbstractItemView::PositionAtTop);
    const QRect box = view->delegate()->layoutInView(view->list(), view->vm()->index(row)).rect(pill);
    if (box.isEmpty())
        throw std::runtime_error("the card has no " + pill.toStdString());
    const std::int64_t pinned = view->vm()->at(row).isTop.value_or(0);
    clickPoint(view->list()->viewport(), box.center());
    const QPointer<CircleLeaderAdminPostView> guard(view);
    // The answer moves the post out of the list or flips its pin.
    co_await pollUntil([guard, id, pinned] {
        if (!guard)
            return true;
        const int now = guard->vm()->rowOfId(id);
        return now < 0 || guard->vm()->at(now).isTop.value_or(0) != pinned;
    });
    if (!guard)
        throw std::runtime_error("the post management page went");
    co_return adminPostsState(*guard);
});

DRIVER_COMMAND("circleHomePostIds", [](Json, DriverContext &c) -> QCoro::Task<Json> {
    CircleSortHome *home = top<CircleSortHome>(c);
    const QPointer<CircleSortHome> guard(home);
    home->vm()->onRefresh();
    co_await pollUntil([guard] { return !guard || (!guard->vm()->isLoading() && guard->vm()->hasLoaded()); });
    if (!guard)
        throw std::runtime_error("the circle's home went");
    co_return Json{{"ids", postIds(*guard->vm())}};
});

} // namespace driver_circle_admin_commands
