// The driver's commands for the sheets of the live room page and its end page:
//
//   {"cmd":"liveAudienceSheet"}           the audience pill's tap; waits for the first page ->
//                                         {"rows" [{rank, userId, name, income}], "more"}
//   {"cmd":"liveAudienceMore"}            the open audience list's load-more; waits for it -> rows
//   {"cmd":"liveShareSheet"}              the share control's tap -> {"friends" [{uid, name}]}
//   {"cmd":"liveShareTap","uid"}          a tap on friend `uid` of the open share sheet; waits for the
//                                         card's outcome -> {"sent" ("操作成功" was shown), "closed"}
//   {"cmd":"liveGiftPanel"}               opens the gift panel (its control is hidden); waits for the
//                                         catalogue and the balance -> {"gifts" [{name, price}], "selected",
//                                         "balance"}
//   {"cmd":"liveGiftPanelAct","action","index"}  "select" gift `index`, "send" or "recharge" on the open
//                                         panel -> {"selected", "open"}
//   {"cmd":"liveSettingsSheet","row"}     the settings control, then row "uninterested", "report" or
//                                         "effects" (none: no row) -> {"open", "effectsBlocked"}
//   {"cmd":"liveShopSheet"}               the shop control -> {"notice"}
//   "state" answers "liveEnd": null unless the end page is open, else {title, watched, nickname, income}

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "app/views/chat/widget/chat_setting_switch.h"
#include "app/views/live/controller/live_controller.h"
#include "app/views/live/end_live_view.h"
#include "app/views/live/live_room_page.h"
#include "app/views/live/view/live_audience_sheet.h"
#include "app/views/live/view/live_gift_panel.h"
#include "app/views/live/view/live_room_screen.h"
#include "app/views/live/view/live_room_sheets.h"
#include "app/views/live/view/live_share_sheet.h"
#include "app/views/live/view/live_sheets.h"
#include "tests/e2e/client_driver/driver_commands.h"

namespace driver_live_sheets_commands {

using namespace driver_commands;

namespace {

// Insists on the page, its screen and its controller together, so the commands below can
// dereference both without checks of their own. With one of the three absent the command ends in
// an error before anything is clicked.
LiveRoomPage &roomPage(DriverContext &c)
{
    LiveRoomPage *page = pageOfClass<LiveRoomPage>(c);
    if (!page || !page->screen() || !page->controller())
        throw std::runtime_error("no live room is open");
    return *page;
}

// Only the topmost widget counts: a sheet of the right class with another one above it is reported
// as not open, and so is an empty stack, since qobject_cast passes null through. The reference
// does not notice the sheet's deletion, so callers that wait or click wrap it in a QPointer.
template <class Sheet> Sheet &sheetOnTop(DriverContext &c, const char *what)
{
    auto *sheet = qobject_cast<Sheet *>(c.pages().topWidget());
    if (!sheet)
        throw std::runtime_error(std::string(what) + " is not open");
    return *sheet;
}

// Takes the texts from the delegate's layout of each row rather than from the model's data, so the
// answer is what the list is laid out to show. The user id is the text of the "avatar" element.
// Rows not loaded yet are absent, and "more" tells whether there are any.
Json audienceRows(const live::DialogAudienceListView &sheet)
{
    Json rows = Json::array();
    for (int i = 0; i < sheet.model()->size(); ++i) {
        const RowLayout l = sheet.delegate()->layoutInView(sheet.list(), sheet.model()->index(i));
        rows.push_back({{"rank", l.text(QStringLiteral("rank")).toStdString()},
                        {"userId", l.text(QStringLiteral("avatar")).toStdString()},
                        {"name", l.text(QStringLiteral("name")).toStdString()},
                        {"income", l.text(QStringLiteral("income")).toStdString()}});
    }
    return Json{{"rows", rows}, {"more", sheet.model()->hasMore()}};
}

Json giftPanelState(const live::GiftPanelView &panel)
{
    Json gifts = Json::array();
    // A cell may have no price label; its "price" is then null, which a test can tell from an
    // empty text.
    for (const live::GiftCell *cell : panel.cells())
        gifts.push_back(
            {{"name", cell->nameLabel()->text().toStdString()},
             {"price", cell->priceLabel() ? Json(cell->priceLabel()->text().toStdString()) : Json()}});
    return Json{
        {"gifts", gifts}, {"selected", panel.selectedIndex()}, {"balance", panel.balance().toStdString()}};
}

} // namespace

DRIVER_COMMAND("liveAudienceSheet", [](Json, DriverContext &c) -> QCoro::Task<Json> {
    roomPage(c).screen()->audiencePill()->click();
    // The sheet can be deleted while the coroutine is suspended below. The QPointer turns null
    // then, where a plain reference would dangle.
    QPointer<live::DialogAudienceListView> sheet(
        &sheetOnTop<live::DialogAudienceListView>(c, "the audience"));
    // Both model checks are needed: before the first request starts nothing is loading either, so
    // isLoading() alone could end the wait with no rows. A vanished sheet ends it too, and the
    // check after the wait turns that into an error.
    co_await pollUntil(
        [sheet] { return !sheet || (sheet->model()->hasLoaded() && !sheet->model()->isLoading()); });
    if (!sheet)
        throw std::runtime_error("the audience sheet went");
    co_return audienceRows(*sheet);
});

DRIVER_COMMAND("liveAudienceMore", [](Json, DriverContext &c) -> QCoro::Task<Json> {
    QPointer<live::DialogAudienceListView> sheet(
        &sheetOnTop<live::DialogAudienceListView>(c, "the audience"));
    // Here the first page may be there already, so only isLoading() is waited for. If loadMore()
    // starts nothing, the wait ends at once and the rows come back unchanged.
    sheet->model()->loadMore();
    co_await pollUntil([sheet] { return !sheet || !sheet->model()->isLoading(); });
    if (!sheet)
        throw std::runtime_error("the audience sheet went");
    co_return audienceRows(*sheet);
});

DRIVER_COMMAND("liveShareSheet", [](Json, DriverContext &c) -> QCoro::Task<Json> {
    roomPage(c).screen()->shareButton()->click();
    auto &sheet = sheetOnTop<live::DialogShareLiveView>(c, "the share sheet");
    Json friends = Json::array();
    // Cells, uids and names share one index, which liveShareTap also relies on to find the cell of
    // a uid.
    for (int i = 0; i < sheet.friendCells().size(); ++i)
        friends.push_back(
            {{"uid", sheet.uidOf(i).toStdString()}, {"name", sheet.nameOf(i)->text().toStdString()}});
    co_return Json{{"friends", friends}};
});

DRIVER_COMMAND("liveShareTap", [](Json command, DriverContext &c) -> QCoro::Task<Json> {
    live::LiveController *controller = roomPage(c).controller();
    auto &sheet = sheetOnTop<live::DialogShareLiveView>(c, "the share sheet");
    const QString uid = text(command, "uid");
    int index = -1;
    for (int i = 0; i < sheet.friendCells().size(); ++i) {
        // The search does not stop at a match, so with the same uid on two cells the later one is
        // tapped.
        if (sheet.uidOf(i) == uid)
            index = i;
    }
    if (index < 0)
        throw std::runtime_error("no such friend in the share sheet");
    // The tap may close and delete the sheet, so after the click only this guard is consulted, not
    // the reference.
    const QPointer<live::DialogShareLiveView> guard(&sheet);
    // Shared with the slot, so the flag stays valid for it even if an exception ends this
    // coroutine before the disconnect.
    auto sent = std::make_shared<bool>(false);
    // Connected before the click, since the toast may come while the click is still being handled.
    // The flag only ever goes up: another toast after the success one does not clear it.
    const QMetaObject::Connection toast =
        QObject::connect(controller, &live::LiveController::toastShown, controller,
                         [sent](const QString &t) { *sent = *sent || t == QStringLiteral("操作成功"); });
    clickPoint(sheet.friendCells().at(index), sheet.friendCells().at(index)->rect().center());
    co_await pollUntil([sent] { return *sent; });
    // The controller can outlive this command; without this, each tap would leave one more slot on
    // it.
    QObject::disconnect(toast);
    co_return Json{{"sent", *sent}, {"closed", guard.isNull() || !guard->isVisible()}};
});

DRIVER_COMMAND("liveGiftPanel", [](Json, DriverContext &c) -> QCoro::Task<Json> {
    LiveRoomPage &page = roomPage(c);
    // Nothing is awaited between opening the panel and connecting to its loaded signal, so an
    // answer that arrives through the event loop cannot slip in between.
    QPointer<live::GiftPanelView> panel(live::openGiftPanel(page.screen(), page.controller()));
    auto loaded = std::make_shared<bool>(false);
    // With the panel as context object the connection goes when the panel does.
    QObject::connect(panel, &live::GiftPanelView::loaded, panel, [loaded] { *loaded = true; });
    co_await pollUntil([panel, loaded] { return !panel || *loaded; });
    if (!panel)
        throw std::runtime_error("the gift panel went");
    co_return giftPanelState(*panel);
});

DRIVER_COMMAND("liveGiftPanelAct", [](Json command, DriverContext &c) -> QCoro::Task<Json> {
    auto &panel = sheetOnTop<live::GiftPanelView>(c, "the gift panel");
    const QPointer<live::GiftPanelView> guard(&panel);
    const QString action = text(command, "action");
    if (action == QLatin1String("select")) {
        panel.select(int(integer(command, "index")));
    } else if (action == QLatin1String("send")) {
        // value() gives null for an index the cells do not hold, such as -1, so "send" then clicks
        // nothing and the command still answers.
        if (live::GiftCell *cell = panel.cells().value(panel.selectedIndex()))
            cell->sendButton()->click();
    } else if (action == QLatin1String("recharge")) {
        panel.rechargeButton()->click();
    } else {
        throw std::runtime_error("unknown gift panel action");
    }
    // The action may have deleted the panel: "selected" is then -1 and "open" false. Both are read
    // right after the action, with no wait.
    co_return Json{{"selected", guard ? guard->selectedIndex() : -1}, {"open", !guard.isNull()}};
});

DRIVER_COMMAND("liveSettingsSheet", [](Json command, DriverContext &c) -> QCoro::Task<Json> {
    LiveRoomPage &page = roomPage(c);
    page.screen()->settingsButton()->click();
    auto &sheet = sheetOnTop<live::DialogLiveSetView>(c, "the settings sheet");
    const QPointer<live::DialogLiveSetView> guard(&sheet);
    // A row other than the three clicks nothing and raises no error, unlike an unknown gift panel
    // action, so the command can also just open the sheet.
    const QString row = text(command, "row");
    if (row == QLatin1String("uninterested"))
        sheet.uninterestedRow()->click();
    else if (row == QLatin1String("report"))
        sheet.reportRow()->click();
    else if (row == QLatin1String("effects"))
        sheet.giftEffectSwitch()->click();
    // The blocked flag comes from the controller, not from the switch, so it shows whether the
    // click reached the room's own setting.
    co_return Json{{"open", !guard.isNull()}, {"effectsBlocked", page.controller()->giftEffectBlocked()}};
});

DRIVER_COMMAND("liveShopSheet", [](Json, DriverContext &c) -> QCoro::Task<Json> {
    roomPage(c).screen()->shopButton()->click();
    auto &sheet = sheetOnTop<live::DialogShopWebView>(c, "the shop sheet");
    co_return Json{{"notice", sheet.notice()->text().toStdString()}};
});

DRIVER_COMMAND([](Json &state, const QString &, DriverContext &c) {
    // Does not throw without an end page, as "state" is asked for on other pages too; "liveEnd" is
    // then written as null.
    live::EndLiveView *end = pageOfClass<live::EndLiveView>(c);
    // "income" is a yes or no, not an amount: true only if the card exists and is visible, which
    // in Qt also requires its parents to be shown.
    state["liveEnd"] = end ? Json{{"title", end->titleLabel()->text().toStdString()},
                                  {"watched", end->watchedLabel()->text().toStdString()},
                                  {"nickname", end->nicknameLabel()->text().toStdString()},
                                  {"income", end->incomeCard() && end->incomeCard()->isVisible()}}
                           : Json();
});

} // namespace driver_live_sheets_commands
