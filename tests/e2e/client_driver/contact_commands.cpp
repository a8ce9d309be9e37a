// The driver's commands over the home shell and its contacts tab, as a user meets them: the navigation rail
// with its badges, the contacts list with its shortcut rows and add menu, and the pages of the detail pane
// (new friends, adding friends, a profile, the request page). Fields and buttons of those pages are used
// with the page commands ("type", "click"), which look through the whole shell.
//
//   {"cmd":"openHomeShell","width","height"}       pushes the home shell (rail and the four tabs), shown
//                                                  `width` by `height` (1100 by 720 by default: two panes);
//                                                  pages open and close without transitions from then on
//                                                  -> the "contacts" answer
//   {"cmd":"railPress","button"}                   presses a rail button ("messages", "contacts",
//                                                  "discover", "me") -> the "contacts" answer
//   {"cmd":"contacts"}                             the contacts tab as it shows: {"open", "current": whether
//                                                  it is the shown tab, "railBadge": the contacts button's
//                                                  badge (0 for none), "addMenu": whether the "+" shows,
//                                                  "rows":[{"key","dot","selected"}] (dot null for none),
//                                                  "detail":[class names of the detail pane's pages, bottom
//                                                  to top], "requests": the uids the new-friends page of the
//                                                  detail pane lists (null without one), "searching": whether
//                                                  the add-friends page of the detail pane is searching or
//                                                  holds a profile it opened (null without one)}
//   {"cmd":"contactsMenu","label"}                 presses the "+" and clicks the entry with that text
//   {"cmd":"contactsRow","key"}                    clicks the list's row of that key ("path:/newfriends",
//                                                  "user:<uid>") -> the "contacts" answer
//   {"cmd":"contactsRequest","uid","button"}       clicks the "同意" or "拒绝" (`button` "agree" or
//                                                  "refuse") of that requester's row on the detail pane's
//                                                  new-friends page -> the "contacts" answer
//   {"cmd":"contactsBack"}                         clicks the back arrow of the detail pane's top page
//                                                  -> the "contacts" answer

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QListView>
#include <QMouseEvent>
#include <QToolButton>

#include "app/components/card_menu.h"
#include "app/components/f_nav_bar.h"
#include "app/components/list/row_delegate.h"
#include "app/desktop/desktop_detail_navigator.h"
#include "app/desktop/desktop_navigation.h"
#include "app/desktop/desktop_rail_button.h"
#include "app/desktop/f_tab_bar.h"
#include "app/views/contact/add_friends.h"
#include "app/views/contact/contact.h"
#include "app/views/contact/new_friends.h"
#include "app/views/contact/vm/contact_view_model.h"
#include "app/views/contact/widget/friends_cell.h"
#include "tests/e2e/client_driver/driver_commands.h"

namespace driver_contact_commands {

using driver_commands::integer;
using driver_commands::text;

FTabBar *homeShell(DriverContext &c)
{
    return driver_commands::pageOfClass<FTabBar>(c);
}

FTabBar &requireShell(DriverContext &c)
{
    return driver_commands::requirePage<FTabBar>(c, "the home shell");
}

Contact &requireContacts(DriverContext &c)
{
    FTabBar &shell = requireShell(c);
    if (!shell.contactPage()->isVisibleTo(&shell))
        throw std::runtime_error("the contacts tab is not shown");
    return *shell.contactPage();
}

// A left click at `at` of `target`, as the mouse gives it: press, then release at the same spot.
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

// The topmost page of that class in the detail pane, null when none.
template <class Page> Page *detailPage(Contact &contacts)
{
    const QList<QWidget *> pages = contacts.detailNavigator()->widgets();
    for (auto it = pages.crbegin(); it != pages.crend(); ++it) {
        if (auto *page = qobject_cast<Page *>(*it))
            return page;
    }
    return nullptr;
}

Json contacts(DriverContext &c)
{
    FTabBar *shell = homeShell(c);
    if (!shell)
        return Json{{"open", false}};
    Contact *page = shell->contactPage();
    Json rows = Json::array();
    for (const FriendsCell &cell : page->list()->cellModel()->cells())
        rows.push_back(Json{{"key", cell.key().toStdString()},
                            {"dot", cell.dot ? Json(*cell.dot) : Json()},
                            {"selected", cell.selected}});
    Json detail = Json::array();
    for (QWidget *w : page->detailNavigator()->widgets())
        detail.push_back(w->metaObject()->className());
    Json requests;
    if (NewFriends *newFriends = detailPage<NewFriends>(*page)) {
        requests = Json::array();
        if (const auto &listed = newFriends->viewModel()->requests()) {
            for (const AddFriendEntity &r : *listed)
                requests.push_back(r.friends ? r.friends->uid().toStdString() : std::string());
        }
    }
    AddFriends *search = detailPage<AddFriends>(*page);
    return Json{{"open", true},
                {"current", page->isVisibleTo(shell)},
                {"railBadge", shell->rail()->button(DesktopNavigation::Button::contacts)->badgeCount()},
                {"addMenu", page->addButton()->isVisibleTo(page)},
                {"rows", rows},
                {"detail", detail},
                {"requests", requests},
                {"searching", search ? Json(search->searching()) : Json()}};
}

DRIVER_COMMAND("openHomeShell", [](Json command, DriverContext &c) -> QCoro::Task<Json> {
    Navigator::setTransitionDurationMs(0);
    Navigator &root = c.pages();
    root.resize(int(integer(command, "width", 1100)), int(integer(command, "height", 720)));
    root.pushPage(new FTabBar, Navigator::Transition::none);
    root.show();
    co_return contacts(c);
});

DRIVER_COMMAND("railPress", [](Json command, DriverContext &c) -> QCoro::Task<Json> {
    using Button = DesktopNavigation::Button;
    const QString name = text(command, "button");
    const std::pair<const char *, Button> buttons[] = {{"messages", Button::messages},
                                                       {"contacts", Button::contacts},
                                                       {"discover", Button::discover},
                                                       {"me", Button::me}};
    for (const auto &[label, which] : buttons) {
        if (name == QLatin1String(label)) {
            DesktopRailButton *button = requireShell(c).rail()->button(which);
            clickAt(button, button->rect().center());
            co_return contacts(c);
        }
    }
    throw std::runtime_error("no rail button " + name.toStdString());
});

DRIVER_COMMAND("contacts", [](Json, DriverContext &c) -> QCoro::Task<Json> { co_return contacts(c); });

DRIVER_COMMAND("contactsMenu", [](Json command, DriverContext &c) -> QCoro::Task<Json> {
    Contact &page = requireContacts(c);
    QToolButton *add = page.addButton();
    if (!add->isVisibleTo(&page))
        throw std::runtime_error("the contacts tab shows no \"+\"");
    clickAt(add, add->rect().center());
    CardMenu *menu = page.addMenu();
    if (!menu->isVisible())
        throw std::runtime_error("the \"+\" opened no menu");
    const QString label = text(command, "label");
    for (QAction *entry : menu->actions()) {
        if (entry->text() == label) {
            clickAt(menu, menu->entryRect(entry).center());
            co_return contacts(c);
        }
    }
    throw std::runtime_error("the \"+\" menu has no entry " + label.toStdString());
});

DRIVER_COMMAND("contactsRow", [](Json command, DriverContext &c) -> QCoro::Task<Json> {
    Contact &page = requireContacts(c);
    FriendsCellList *list = page.list();
    const int row = list->cellModel()->rowOfKey(text(command, "key"));
    if (row < 0 || !list->isVisibleTo(&page))
        throw std::runtime_error("the contacts list shows no row " + text(command, "key").toStdString());
    const QModelIndex index = list->cellModel()->index(row);
    list->scrollTo(index);
    // Below the letter header, on the row itself.
    const QRect rect = list->visualRect(index);
    clickAt(list->viewport(), QPoint(rect.center().x(), rect.bottom() - FriendsCellDelegate::kRowHeight / 2));
    co_return contacts(c);
});

DRIVER_COMMAND("contactsRequest", [](Json command, DriverContext &c) -> QCoro::Task<Json> {
    Contact &page = requireContacts(c);
    NewFriends *requests = detailPage<NewFriends>(page);
    if (!requests || !requests->isVisibleTo(&page))
        throw std::runtime_error("the detail pane shows no new-friends page");
    const QString uid = text(command, "uid");
    const QString region = QStringLiteral("button:") + text(command, "button");
    QListView *list = requests->list();
    QAbstractItemModel *model = list->model();
    const std::optional<QList<AddFriendEntity>> &listed = requests->viewModel()->requests();
    for (int row = 0; listed && row < model->rowCount() && row < listed->size(); ++row) {
        if (!listed->at(row).friends || listed->at(row).friends->uid() != uid)
            continue;
        const QModelIndex index = model->index(row, 0);
        list->scrollTo(index);
        const QRect target = requests->delegate()->layoutInView(list, index).rect(region);
        if (target.isEmpty())
            throw std::runtime_error("the request row has no " + region.toStdString());
        clickAt(list->viewport(), target.center());
        co_return contacts(c);
    }
    throw std::runtime_error("no request row of " + uid.toStdString());
});

DRIVER_COMMAND("contactsBack", [](Json, DriverContext &c) -> QCoro::Task<Json> {
    Contact &page = requireContacts(c);
    QWidget *top = page.detailNavigator()->topPage();
    auto *bar = top ? top->findChild<FNavBar *>() : nullptr;
    auto *back = bar ? qobject_cast<QAbstractButton *>(bar->impliedLeading()) : nullptr;
    if (!back || !back->isVisibleTo(top))
        throw std::runtime_error("the detail pane's page shows no back arrow");
    back->click();
    co_return contacts(c);
});

} // namespace driver_contact_commands
