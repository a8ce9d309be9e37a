// The driver's commands over the interaction notices page, wherever it shows (the contacts tab's detail pane
// or the pages), as a user meets it: its tabs with their badges, its rows, and the taps on them.
//
//   {"cmd":"interactive"}                          the page (shown, or under a page opened over it):
//                                                  {"open", "tab": the chosen tab (0 to 2), "badges": the
//                                                  three badge texts ("" for none),
//                                                  "loading", "rows":[{"userId", "name", "like", "content",
//                                                  "quote", "time"}], "above": class name of the page opened
//                                                  over it (null for none), "aboveId": its post id}
//   {"cmd":"interactiveTab","tab"}                 clicks that tab and waits for its first page -> the
//                                                  "interactive" answer
//   {"cmd":"interactiveTap","row","region"}        clicks that region of the row ("like", "content", "quote",
//                                                  "avatar") and waits for a page over the notices page
//                                                  -> the "interactive" answer
//   {"cmd":"likePostById","post"}                    likes (or takes back the like of) a post -> {"liked":
//                                                  the service took it}

#include <QApplication>
#include <QMouseEvent>

#include <qcoro/qcorotimer.h>

#include "app/components/list/refresh_list_view.h"
#include "app/dynamics/api_dynamics.h"
#include "app/dynamics/entity/my_comment_entity.h"
#include "app/dynamics/views/interactive_message_view.h"
#include "app/dynamics/views/note_details_image.h"
#include "app/dynamics/vm/interactive_message_vm.h"
#include "app/dynamics/widgets/interaction_tab_bar.h"
#include "app/dynamics/widgets/interactive_message_delegate.h"
#include "app/router/navigator.h"
#include "app/video_feed/video_feed_view.h"
#include "app/views/uzone/circle_details_image.h"
#include "tests/e2e/client_driver/driver_commands.h"

namespace driver_interactive_commands {

using driver_commands::integer;
using driver_commands::text;

// The notices page shown, else one under a page opened over it.
InteractiveMessageView *interactivePage()
{
    InteractiveMessageView *found = nullptr;
    for (QWidget *w : QApplication::allWidgets()) {
        if (auto *page = qobject_cast<InteractiveMessageView *>(w); page && (!found || page->isVisible()))
            found = page;
    }
    return found;
}

InteractiveMessageView &requireInteractive()
{
    InteractiveMessageView *page = interactivePage();
    if (!page)
        throw std::runtime_error("no interaction notices page shows");
    return *page;
}

QCoro::Task<bool> eventually(std::function<bool()> holds)
{
    for (int i = 0; i < 500; ++i) {
        if (holds())
            co_return true;
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    }
    co_return holds();
}

// The page pushed over the notices page on its navigator, null for none.
QWidget *pageAbove(InteractiveMessageView &page)
{
    for (QWidget *w = page.parentWidget(); w; w = w->parentWidget()) {
        if (auto *nav = qobject_cast<Navigator *>(w)) {
            QWidget *top = nav->topPage();
            return top && top != &page && nav->hasPageBelow(top) ? top : nullptr;
        }
    }
    return nullptr;
}

Json state()
{
    InteractiveMessageView *page = interactivePage();
    if (!page)
        return Json{{"open", false}};
    InteractionTabBar *tabs = page->tabBar();
    Json badges = Json::array();
    for (int i = 0; i < 3; ++i)
        badges.push_back(tabs->badgeText(i));
    Json rows = Json::array();
    InteractiveMessageListModel *model = page->vm()->model();
    for (int r = 0; r < model->rowCount(); ++r) {
        const RowLayout l = page->delegate()->layoutInView(page->list(), model->index(r));
        rows.push_back(Json{{"userId", model->at(r).userId.value_or(QString())},
                            {"name", l.text(QStringLiteral("name"))},
                            {"like", l.text(QStringLiteral("like"))},
                            {"content", l.text(QStringLiteral("content"))},
                            {"quote", l.text(QStringLiteral("quoteText"))},
                            {"time", l.text(QStringLiteral("time"))}});
    }
    Json answer{{"open", true},      {"tab", tabs->currentIndex()},
                {"badges", badges},  {"loading", model->isLoading()},
                {"rows", rows},      {"above", nullptr},
                {"aboveId", nullptr}};
    if (QWidget *above = pageAbove(*page)) {
        answer["above"] = above->metaObject()->className();
        if (auto *circle = qobject_cast<CircleDetailsImage *>(above))
            answer["aboveId"] = circle->id();
    }
    return answer;
}

void clickAt(QWidget *target, const QPoint &at)
{
    const QPointF local(at);
    const QPointF global(target->mapToGlobal(at));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

DRIVER_COMMAND("interactive", [](Json, DriverContext &) -> QCoro::Task<Json> { co_return state(); });

DRIVER_COMMAND("interactiveTab", [](Json command, DriverContext &) -> QCoro::Task<Json> {
    InteractiveMessageView &page = requireInteractive();
    const int tab = int(integer(command, "tab"));
    clickAt(page.tabBar(), page.tabBar()->tabRect(tab).center());
    const QPointer<InteractiveMessageView> guard(&page);
    co_await eventually([guard] { return !guard || !guard->vm()->model()->isLoading(); });
    co_return state();
});

DRIVER_COMMAND("interactiveTap", [](Json command, DriverContext &) -> QCoro::Task<Json> {
    InteractiveMessageView &page = requireInteractive();
    const int row = int(integer(command, "row"));
    if (row < 0 || row >= page.vm()->model()->rowCount())
        throw std::runtime_error("no such row");
    const QModelIndex index = page.vm()->model()->index(row);
    page.list()->scrollTo(index);
    const QRect target = page.delegate()->layoutInView(page.list(), index).rect(text(command, "region"));
    if (target.isEmpty())
        throw std::runtime_error("the row has no region " + text(command, "region").toStdString());
    clickAt(page.list()->viewport(), target.center());
    const QPointer<InteractiveMessageView> guard(&page);
    co_await eventually([guard] { return !guard || pageAbove(*guard); });
    co_return state();
});

DRIVER_COMMAND("likePostById", [](Json command, DriverContext &) -> QCoro::Task<Json> {
    const BaseResponse reply = co_await ApiDynamics::instance().dynamicsLike(Json(integer(command, "post")));
    co_return Json{{"liked", reply.isSuccess()}};
});

} // namespace driver_interactive_commands
