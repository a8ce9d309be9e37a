// The driver's commands for a drama's episode pager and its sheets, acting as a viewer does. The driver has
// no video service of its own: the first "openDrama" gives it players that open at once and show nothing.
//
//   {"cmd":"openDrama","drama": the drama's JSON}  pushes the pager and waits for its first page to be ready
//                                                  -> {"episodes", "bar": the bottom bar's count}
//   {"cmd":"dramaMoreSheet"}                       a click on the bottom bar -> {"episodes": rows of the
//   sheet}
//   {"cmd":"dramaShare","friend"}                  the more sheet's "分享" (the page's share button without a
//                                                  sheet), then a click on that friend -> {"sent", "names",
//                                                  "shareOpen", "moreOpen"} once the attempt ended
//   {"cmd":"openDramaCard","chat","fp"}            what a tap on that drama card of the chat opens ->
//                                                  {"drama": the id of the pager on top}

#include <QCoro/QCoroTimer>

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include <chrono>
#include <functional>

#include "app/utils/app_state.h"
#include "app/views/chat/chat_vm.h"
#include "app/views/chat/entity/chat_record.h"
#include "app/views/chat/rows/chat_row_actions.h"
#include "app/views/short/controller/short_play_controller.h"
#include "app/views/short/play/short_play_view.h"
#include "app/views/short/widgets/dialog_share_short_view.h"
#include "app/views/short/widgets/dialog_short_more_view.h"
#include "app/views/short/widgets/short_play_item.h"
#include "engine/plugin_registrar.h"
#include "tests/e2e/client_driver/driver_commands.h"
#include "tests/short/fake_video_players.h"

namespace driver_short_play_commands {

using namespace driver_commands;

QCoro::Task<bool> shortPlaySoon(std::function<bool()> holds)
{
    for (int i = 0; i < 400; ++i) {
        if (holds())
            co_return true;
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    }
    co_return holds();
}

ShortPlayView &topShortPlay(DriverContext &c)
{
    ShortPlayView *view = nullptr;
    for (QWidget *w : c.pages().widgets()) {
        if (auto *pager = qobject_cast<ShortPlayView *>(w))
            view = pager;
    }
    if (!view)
        throw std::runtime_error("no episode pager is open");
    return *view;
}

template <class Sheet> Sheet *openSheet(DriverContext &c)
{
    for (QWidget *w : c.pages().widgets()) {
        if (auto *sheet = qobject_cast<Sheet *>(w))
            return sheet;
    }
    return nullptr;
}

DRIVER_COMMAND("openDrama", [](Json command, DriverContext &c) -> QCoro::Task<Json> {
    if (PluginRegistrar *registrar = app_state::pluginRegistrar();
        registrar && !registrar->service<VideoPlayerFactory>())
        registrar->registerService<VideoPlayerFactory>(std::make_shared<fake_video::Players>());
    const auto drama = ShortHomeListDetailEntity::fromJson(command.value("drama", Json::object()), nullptr);
    if (!drama)
        throw std::runtime_error("the drama does not read");
    auto *view = new ShortPlayView(*drama);
    c.pages().pushPage(view, Navigator::Transition::none);
    const QPointer<ShortPlayView> guard(view);
    if (!co_await shortPlaySoon(
            [guard] { return guard && guard->itemAt(0) && !guard->itemAt(0)->bottomBar()->isHidden(); }) ||
        !guard)
        throw std::runtime_error("the first episode did not get ready");
    co_return Json{{"episodes", guard->controller()->episodes.size()},
                   {"bar", guard->itemAt(0)->bottomBarCount()->text()}};
});

DRIVER_COMMAND("dramaMoreSheet", [](Json, DriverContext &c) -> QCoro::Task<Json> {
    ShortPlayView &view = topShortPlay(c);
    ShortPlayItem *item = view.itemAt(view.currentIndex());
    if (!item)
        throw std::runtime_error("the pager shows no page");
    item->bottomBar()->click();
    if (!co_await shortPlaySoon([&c] { return openSheet<DialogShortMoreView>(c) != nullptr; }))
        throw std::runtime_error("the more sheet did not open");
    co_return Json{{"episodes", openSheet<DialogShortMoreView>(c)->episodeModel()->rowCount()}};
});

DRIVER_COMMAND("dramaShare", [](Json command, DriverContext &c) -> QCoro::Task<Json> {
    if (DialogShortMoreView *more = openSheet<DialogShortMoreView>(c)) {
        more->shareButton()->click();
    } else {
        ShortPlayView &view = topShortPlay(c);
        ShortPlayItem *item = view.itemAt(view.currentIndex());
        if (!item)
            throw std::runtime_error("the pager shows no page");
        view.openShareSheet();
    }
    if (!co_await shortPlaySoon([&c] { return openSheet<DialogShareShortView>(c) != nullptr; }))
        throw std::runtime_error("the share sheet did not open");
    QPointer<DialogShareShortView> sheet = openSheet<DialogShareShortView>(c);
    const QString friendUid = text(command, "friend");
    Json names = Json::array();
    int index = -1;
    for (int i = 0; i < sheet->friendCells().size(); ++i) {
        names.push_back(sheet->nameOf(i)->text().toStdString());
        if (sheet->uidOf(i) == friendUid)
            index = i;
    }
    if (index < 0)
        throw std::runtime_error("that friend is not in the share sheet");
    bool finished = false;
    bool sent = false;
    QObject::connect(sheet, &DialogShareShortView::shareFinished, sheet, [&finished, &sent](bool ok) {
        finished = true;
        sent = ok;
    });
    // A click on the friend's cell, as the mouse gives it.
    QWidget *cell = sheet->friendCells().at(index);
    const QPointF local = QRectF(cell->rect()).center();
    QMouseEvent press(QEvent::MouseButtonPress, local, cell->mapToGlobal(local), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(cell, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, cell->mapToGlobal(local), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(cell, &release);
    if (!co_await shortPlaySoon([&finished, sheet] { return finished || !sheet; }))
        throw std::runtime_error("the share did not end");
    // The sheet goes on the next turns when the card went.
    co_await shortPlaySoon([&c, sent] { return !sent || !openSheet<DialogShareShortView>(c); });
    co_return Json{{"sent", sent},
                   {"names", names},
                   {"shareOpen", openSheet<DialogShareShortView>(c) != nullptr},
                   {"moreOpen", openSheet<DialogShortMoreView>(c) != nullptr}};
});

DRIVER_COMMAND("openDramaCard", [](Json command, DriverContext &c) -> QCoro::Task<Json> {
    const ChatRecord *record =
        ChatVM::instance().getMessageByFp(text(command, "chat"), 0, text(command, "fp"));
    if (!record)
        throw std::runtime_error("no such message");
    ChatRowActions::standard().openDrama(c.pages().topPage(), record->text.value_or(QString()));
    if (!co_await shortPlaySoon(
            [&c] { return qobject_cast<ShortPlayView *>(c.pages().topPage()) != nullptr; }))
        throw std::runtime_error("the card opened no pager");
    co_return Json{{"drama", qobject_cast<ShortPlayView *>(c.pages().topPage())->drama().id.value_or(0)}};
});

} // namespace driver_short_play_commands
