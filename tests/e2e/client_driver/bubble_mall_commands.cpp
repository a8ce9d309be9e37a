// The chat-bubble shop, as a user picks a bubble in it:
//   {"cmd":"bubbleMallDress","bubble"}           opens the shop, waits for its stored mark, taps the button
//   of
//                                                  that catalogue id and leaves the shop
//                                                  -> {"selected", "stored", "held", "tip"} (tip: the VIP tip
//                                                  showed instead)
#include <QPushButton>

#include "app/components/confirm_dialog.h"
#include "app/utils/sp_util.h"
#include "app/views/bubble/bubble_notifier.h"
#include "app/views/my/bubble_mall_page.h"
#include "tests/e2e/client_driver/driver_commands.h"

namespace driver_bubble_mall_commands {

DRIVER_COMMAND("bubbleMallDress", [](Json command, DriverContext &c) -> QCoro::Task<Json> {
    const int id = int(driver_commands::integer(command, "bubble", BubbleMallPage::kDefaultId));
    const QList<BubbleCatalogueEntry> &entries = BubbleMallPage::catalogue();
    int index = -1;
    for (int i = 0; i < entries.size(); ++i)
        if (entries.at(i).id == id)
            index = i;
    if (index < 0)
        throw std::runtime_error("no such bubble in the catalogue");
    auto *page = new BubbleMallPage;
    c.pages().pushPage(page, Navigator::Transition::none);
    co_await page->_loadSelected();
    // The tap, as the mouse gives it (the store answers at once, so its work is done when click returns).
    page->applyButtons().at(index)->click();
    Json out = Json::object();
    out["selected"] = page->selected();
    out["stored"] = co_await SpUtil::getAirBubbles();
    out["held"] = BubbleNotifier::instance().bubble();
    out["tip"] = page->tipDialog() != nullptr;
    if (page->tipDialog())
        page->tipDialog()->dismiss();
    c.pages().removeRoute(page);
    co_return out;
});

} // namespace driver_bubble_mall_commands
