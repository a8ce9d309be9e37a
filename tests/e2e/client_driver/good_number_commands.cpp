// The driver's commands over good-number management, as a user meets it: the page opened on the driver's
// navigator; its buttons are pressed with the page commands ("click") and read with "goodNumberManage".
//
//   {"cmd":"openGoodNumberManage"}                 pushes the management page -> the "goodNumberManage"
//   answer
//   {"cmd":"goodNumberManage"}                     -> {"open", "kind", "loading", "cards":[{"number", "sub",
//                                                  "action", "enabled"}]} of the topmost management page

#include <QLabel>
#include <QPushButton>

#include "app/views/my/good_number_manage_page.h"
#include "tests/e2e/client_driver/driver_commands.h"

namespace driver_good_number_commands {

using namespace driver_commands;

Json goodNumberManageAnswer(DriverContext &c)
{
    GoodNumberManagePage *page = nullptr;
    for (QWidget *w : c.pages().widgets()) {
        if (auto *found = qobject_cast<GoodNumberManagePage *>(w))
            page = found;
    }
    if (!page)
        return Json{{"open", false}};
    Json cards = Json::array();
    for (QPushButton *button : page->actionButtons()) {
        QWidget *card = button->parentWidget();
        const auto *number = card->findChild<QLabel *>(QStringLiteral("goodNumberNumber"));
        const auto *sub = card->findChild<QLabel *>(QStringLiteral("goodNumberSub"));
        cards.push_back(Json{{"number", number ? number->text() : QString()},
                             {"sub", sub ? sub->text() : QString()},
                             {"action", button->text()},
                             {"enabled", button->isEnabled()}});
    }
    return Json{{"open", true}, {"kind", page->kind()}, {"loading", page->isLoading()}, {"cards", cards}};
}

DRIVER_COMMAND("openGoodNumberManage", [](Json, DriverContext &c) -> QCoro::Task<Json> {
    c.pages().pushPage(new GoodNumberManagePage, Navigator::Transition::none);
    co_return goodNumberManageAnswer(c);
});

DRIVER_COMMAND("goodNumberManage",
               [](Json, DriverContext &c) -> QCoro::Task<Json> { co_return goodNumberManageAnswer(c); });

} // namespace driver_good_number_commands
