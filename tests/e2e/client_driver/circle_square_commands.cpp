// The driver's commands over the circle tab as a user meets it: applying for a circle, the change panel with
// the review state of each of the user's circles, choosing one for the tab, the square's search and follow.
//
//   {"cmd":"circleApply","name","category"}   opens the application page, picks a cover (a small picture of
//                                              the driver's own), types the name, taps the category and
//                                              "提交" -> {"closed": the page went, "toasts": shown meanwhile}
//   {"cmd":"openCircleTab"}                    pushes the circle tab's home -> the "circleTab" answer
//   {"cmd":"circleTab"}                        {"open", "tab": 0 关注 / 1 发现, "chosen": the chosen circle's
//                                              name or null, "home": the shown circle home's name or null}
//   {"cmd":"circleTabPanel","choose"?}         taps the shown "切换" and waits for the panel's list ->
//                                              {"circles": [{"name", "band"}]}; with "choose" it taps that
//                                              circle and answers "circleTab" once the panel went (and an
//                                              approved circle's home settled); without, it closes the panel
//   {"cmd":"circleTabDetail"}                  the chosen circle home's more sheet, "圈子详情" -> {"members"}
//   {"cmd":"circleSquareSearch","q"}           opens the square (browsing), its search page, types `q` and
//                                              presses Enter -> {"results": [{"name", "pill"}]}
//   {"cmd":"circleSquareFollow","name"}        taps the pill of that row of the shown search results and
//                                              waits for it to change -> the "circleSquareSearch" answer

#include <QAbstractButton>
#include <QApplication>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>

#include "app/components/search_page.h"
#include "app/dynamics/widgets/comment_menu_sheet.h"
#include "app/utils/app_state.h"
#include "app/views/circle/circle_sort_home.h"
#include "app/views/circle/widget/circle_detail_dialog.h"
#include "app/views/uzone/circle_home.h"
#include "app/views/uzone/create_circle_view.h"
#include "app/views/uzone/select_circle_sort_view.h"
#include "app/views/uzone/widget/change_circle_dialog.h"
#include "app/views/uzone/widget/circle_square_row_delegate.h"
#include "engine/plugin_registrar.h"
#include "plugins/permissions_plugin.h"
#include "tests/e2e/client_driver/driver_commands.h"

namespace driver_circle_square_commands {

using namespace driver_commands;

// Within the test's bound for an answer, so that a refusal can say what was missing.
constexpr int kCircleSquareWaitMs = 4000;

// The widget of that class once it is on top of the pages; null when none came.
template <class Widget> QCoro::Task<Widget *> shownOnTop(DriverContext &c)
{
    Widget *found = nullptr;
    co_await pollUntil(
        [&] {
            found = qobject_cast<Widget *>(c.pages().topWidget());
            return found != nullptr;
        },
        kCircleSquareWaitMs);
    co_return found;
}

CircleHome &requireCircleTab(DriverContext &c)
{
    return requirePage<CircleHome>(c, "the circle tab");
}

Json circleTabState(DriverContext &c)
{
    CircleHome *tab = pageOfClass<CircleHome>(c);
    if (!tab)
        return Json{{"open", false}};
    const std::optional<TopicEntity> &chosen = tab->chosenCircle();
    CircleSortHome *home = tab->circleHome();
    return Json{
        {"open", true},
        {"tab", tab->currentTab()},
        {"chosen", chosen ? Json(chosen->name.value_or(QString()).toStdString()) : Json()},
        {"home", home && home->isVisibleTo(tab) ? Json(home->nameLabel()->text().toStdString()) : Json()}};
}

// The "切换" the tab shows: its own bar's, or the chosen circle home's.
QAbstractButton *shownChangeButton(CircleHome &tab)
{
    if (CircleSortHome *home = tab.circleHome())
        return home->changeButton();
    return tab.changeButton();
}

QCoro::Task<ChangeCircleDialog *> openedPanel(DriverContext &c)
{
    CircleHome &tab = requireCircleTab(c);
    QAbstractButton *change = shownChangeButton(tab);
    if (!change || !change->isVisibleTo(&tab))
        throw std::runtime_error("the circle tab shows no 切换");
    change->click();
    ChangeCircleDialog *panel = nullptr;
    co_await pollUntil(
        [&] {
            panel = qobject_cast<ChangeCircleDialog *>(c.pages().topWidget());
            return panel && panel->isLoaded();
        },
        kCircleSquareWaitMs);
    if (!panel || !panel->isLoaded()) {
        QWidget *top = c.pages().topWidget();
        throw std::runtime_error(std::string("the change panel did not load; on top: ") +
                                 (top ? top->metaObject()->className() : "nothing"));
    }
    co_return panel;
}

// The picture the application's cover picker hands over; made once per driver in a folder of its own.
QString circleCoverPicture()
{
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("cover.png"));
    if (!QFileInfo::exists(path)) {
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        image.save(path);
    }
    return path;
}

SelectCircleSortView &requireSquare(DriverContext &c)
{
    return requirePage<SelectCircleSortView>(c, "the circle square");
}

QListView &shownSearchResults(DriverContext &c)
{
    QListView *list = requireSquare(c).searchList();
    if (!list || c.pages().topPage() != requireSquare(c).searchPage())
        throw std::runtime_error("the square's search page is not shown");
    return *list;
}

Json searchResultsState(QListView &list)
{
    auto *rows = static_cast<CircleSquareRowDelegate *>(list.itemDelegate());
    Json results = Json::array();
    for (int r = 0; r < list.model()->rowCount(); ++r) {
        const RowLayout row = rows->layoutInView(&list, list.model()->index(r, 0));
        results.push_back(
            Json{{"name", row.text("name").toStdString()}, {"pill", row.text("pill").toStdString()}});
    }
    return Json{{"results", results}};
}

DRIVER_COMMAND("circleApply", [](Json command, DriverContext &c) -> QCoro::Task<Json> {
    const int toastsBefore = c.toasts().size();
    auto *page = new CreateCircleView();
    c.pages().pushPage(page, Navigator::Transition::none);
    const QPointer<CreateCircleView> guard(page);
    co_await pollUntil([guard] { return guard && !guard->typeTags().isEmpty(); }, kCircleSquareWaitMs);
    if (!guard || guard->typeTags().isEmpty())
        throw std::runtime_error("the application page shows no categories");
    // The desktop's own permission answers, as the application registers them.
    if (PluginRegistrar *registrar = app_state::pluginRegistrar();
        registrar && !registrar->service<PermissionService>())
        PermissionsPlugin::registerWith(*registrar);
    const QString cover = circleCoverPicture();
    CreateCircleView::pickCover = [cover]() -> QCoro::Task<std::optional<QString>> { co_return cover; };
    page->coverTile()->click();
    co_await pollUntil([guard] { return !guard || !guard->coverPath().isEmpty(); }, kCircleSquareWaitMs);
    CreateCircleView::pickCover = nullptr;
    if (!guard || guard->coverPath().isEmpty())
        throw std::runtime_error("no cover was taken; toasts: " +
                                 c.toasts().mid(toastsBefore).join(QLatin1Char('|')).toStdString());
    page->nameField()->setFocus();
    page->nameField()->insert(text(command, "name"));
    click(page, text(command, "category"));
    clickPoint(page->action(), page->action()->rect().center());
    const bool closed = co_await pollUntil([guard] { return !guard; }, kCircleSquareWaitMs);
    Json toasts = Json::array();
    for (const QString &toast : c.toasts().mid(toastsBefore))
        toasts.push_back(toast.toStdString());
    co_return Json{{"closed", closed}, {"toasts", toasts}};
});

DRIVER_COMMAND("openCircleTab", [](Json, DriverContext &c) -> QCoro::Task<Json> {
    auto *tab = new CircleHome();
    c.pages().pushPage(tab, Navigator::Transition::none);
    const QPointer<CircleHome> guard(tab);
    co_await pollUntil([guard] { return !guard || guard->storedCircleRead(); }, kCircleSquareWaitMs);
    co_return circleTabState(c);
});

DRIVER_COMMAND("circleTab", [](Json, DriverContext &c) -> QCoro::Task<Json> { co_return circleTabState(c); });

DRIVER_COMMAND("circleTabPanel", [](Json command, DriverContext &c) -> QCoro::Task<Json> {
    ChangeCircleDialog *panel = co_await openedPanel(c);
    Json circles = Json::array();
    for (const TopicEntity &circle : panel->circles())
        circles.push_back(Json{{"name", circle.name.value_or(QString()).toStdString()},
                               {"band", ChangeCircleDialog::bandText(circle).toStdString()}});
    const QString wanted = text(command, "choose");
    const QPointer<ChangeCircleDialog> guard(panel);
    if (wanted.isEmpty()) {
        if (Navigator *nav = Navigator::maybeOf(panel))
            nav->removeRoute(panel);
        co_await pollUntil([guard] { return !guard; }, kCircleSquareWaitMs);
        co_return Json{{"circles", circles}};
    }
    int index = -1;
    for (int i = 0; i < panel->circles().size(); ++i)
        if (panel->circles().at(i).name == wanted)
            index = i;
    if (index < 0)
        throw std::runtime_error("the panel lists no " + wanted.toStdString());
    const bool approved = panel->circles().at(index).status == 1;
    panel->entries().at(index)->click();
    co_await pollUntil([guard] { return !guard; }, kCircleSquareWaitMs);
    if (approved) {
        CircleHome &tab = requireCircleTab(c);
        const bool settled = co_await pollUntil(
            [&tab, wanted] {
                CircleSortHome *home = tab.circleHome();
                return home && !home->isLoading() && home->nameLabel()->text() == wanted &&
                       !home->levelBadge()->text().isEmpty();
            },
            kCircleSquareWaitMs);
        if (!settled)
            throw std::runtime_error("the chosen circle's home did not settle");
    }
    Json out = circleTabState(c);
    out["circles"] = circles;
    co_return out;
});

DRIVER_COMMAND("circleTabDetail", [](Json, DriverContext &c) -> QCoro::Task<Json> {
    CircleSortHome *home = requireCircleTab(c).circleHome();
    if (!home)
        throw std::runtime_error("the circle tab shows no circle");
    home->showMoreSheet();
    CommentMenuSheet *sheet = co_await shownOnTop<CommentMenuSheet>(c);
    if (!sheet || !sheet->row(QStringLiteral("圈子详情")))
        throw std::runtime_error("the more sheet has no 圈子详情");
    sheet->row(QStringLiteral("圈子详情"))->click();
    CircleDetailDialog *dialog = co_await shownOnTop<CircleDetailDialog>(c);
    if (!dialog)
        throw std::runtime_error("the detail dialog did not show");
    const Json out{{"members", dialog->valueOf(QStringLiteral("成员数量：")).toStdString()}};
    dialog->dismiss();
    co_return out;
});

DRIVER_COMMAND("circleSquareSearch", [](Json command, DriverContext &c) -> QCoro::Task<Json> {
    auto *square = new SelectCircleSortView(false);
    c.pages().pushPage(square, Navigator::Transition::none);
    clickPoint(square->searchField(), square->searchField()->rect().center());
    const QPointer<SelectCircleSortView> guard(square);
    co_await pollUntil([guard, &c] { return guard && c.pages().topPage() == guard->searchPage(); },
                       kCircleSquareWaitMs);
    SearchPage *search = guard ? guard->searchPage() : nullptr;
    if (!search)
        throw std::runtime_error("the square's search page did not open");
    search->field()->setFocus();
    search->field()->setText(text(command, "q"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(search->field(), &enter);
    QListView &list = shownSearchResults(c);
    co_await pollUntil([&list] { return list.model()->rowCount() > 0; }, kCircleSquareWaitMs);
    co_return searchResultsState(list);
});

DRIVER_COMMAND("circleSquareFollow", [](Json command, DriverContext &c) -> QCoro::Task<Json> {
    QListView &list = shownSearchResults(c);
    auto *rows = static_cast<CircleSquareRowDelegate *>(list.itemDelegate());
    const QString name = text(command, "name");
    for (int r = 0; r < list.model()->rowCount(); ++r) {
        const QModelIndex index = list.model()->index(r, 0);
        const RowLayout row = rows->layoutInView(&list, index);
        if (row.text("name") != name)
            continue;
        const QString before = row.text("pill");
        clickPoint(list.viewport(), row.rect("pill").center());
        co_await pollUntil([&] { return rows->layoutInView(&list, index).text("pill") != before; },
                           kCircleSquareWaitMs);
        co_return searchResultsState(list);
    }
    throw std::runtime_error("the search results have no " + name.toStdString());
});

} // namespace driver_circle_square_commands
