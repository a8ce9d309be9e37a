// The driver's commands for the meeting lobby, used as a person uses it: open it, read its cards, tap one,
// join a meeting by its number through the join dialog and answer the room-password dialog.
//
//   {"cmd":"lobbyOpen"}                            opens the lobby and waits for its list -> {"lobby"}
//   {"cmd":"lobbyReload"}                          pulls the list and waits for it -> {"lobby"}
//   {"cmd":"lobbyTap","card"}                      taps card `card` (0 = the first meeting)
//   {"cmd":"lobbyJoin","number","password"}        the "加入会议" entry: types both fields as given and
//                                                  presses the dialog's button (a dialog that stays open
//                                                  is closed again and refused)
//   {"cmd":"lobbyPassword","password"}             types into the room-password dialog (its 10-character
//                                                  limit applies) and presses its button; refused when none
//                                                  is up
//
// "state" answers "lobby": {"open", "loading", "cards" [{title, detail, status, badge, joinable}],
// "empty" (the empty state shows), "passwordDialog" (the room-password dialog is up), "room" ({"code",
// "owner"} of the meeting room screen on top, null for none), "toasts" [every toast so far]}.

#include <QLineEdit>

#include "app/components/list/refresh_list_view.h"
#include "app/views/meeting/dialog_input_room_lock_view.h"
#include "app/views/meeting/join_meeting_dialog_content.h"
#include "app/views/meeting/meeting_card_delegate.h"
#include "app/views/meeting/meeting_list_model.h"
#include "app/views/meeting/meeting_page.h"
#include "app/views/voice_live/view/live_audio_room.h"
#include "tests/e2e/client_driver/driver_commands.h"

namespace driver_meeting_lobby_commands {

using namespace driver_commands;

namespace {

MeetingPage &lobby(DriverContext &c)
{
    return requirePage<MeetingPage>(c, "the meeting lobby");
}

template <class T> T *topOf(DriverContext &c)
{
    return qobject_cast<T *>(c.pages().topWidget());
}

Json lobbyState(DriverContext &c)
{
    Json out = Json::object();
    MeetingPage *page = pageOfClass<MeetingPage>(c);
    out["open"] = page != nullptr;
    Json cards = Json::array();
    if (page) {
        out["loading"] = page->loading();
        out["empty"] = page->emptyState()->isVisible();
        MeetingListModel *model = page->listModel();
        for (int row = 1; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row);
            cards.push_back({{"title", index.data(Qt::DisplayRole).toString().toStdString()},
                             {"detail", index.data(MeetingListModel::DetailRole).toString().toStdString()},
                             {"status", index.data(MeetingListModel::StatusRole).toString().toStdString()},
                             {"badge", index.data(MeetingListModel::BadgeRole).toString().toStdString()},
                             {"joinable", index.data(MeetingListModel::JoinableRole).toBool()}});
        }
    }
    out["cards"] = cards;
    out["passwordDialog"] = topOf<DialogInputRoomLockView>(c) != nullptr;
    if (auto *room = qobject_cast<voice_live::LiveAudioRoom *>(c.pages().topPage()))
        out["room"] = {{"code", room->roomCode().toStdString()}, {"owner", room->isOwner()}};
    else
        out["room"] = nullptr;
    Json toasts = Json::array();
    for (const QString &t : c.toasts())
        toasts.push_back(t.toStdString());
    out["toasts"] = toasts;
    return out;
}

QCoro::Task<void> listSettled(MeetingPage &page)
{
    QPointer<MeetingPage> guard(&page);
    if (!co_await pollUntil(
            [&] { return !guard || (!guard->loading() && !guard->listView()->isRefreshing()); }))
        throw std::runtime_error("the lobby's list did not arrive");
}

} // namespace

DRIVER_COMMAND("lobbyOpen", [](Json, DriverContext &c) -> QCoro::Task<Json> {
    auto *page = new MeetingPage;
    c.pages().pushPage(page, Navigator::Transition::none);
    co_await listSettled(*page);
    co_return Json{{"lobby", lobbyState(c)}};
});

DRIVER_COMMAND("lobbyReload", [](Json, DriverContext &c) -> QCoro::Task<Json> {
    MeetingPage &page = lobby(c);
    if (!page.listView()->startRefresh())
        throw std::runtime_error("the lobby's list is refreshing already");
    co_await listSettled(page);
    co_return Json{{"lobby", lobbyState(c)}};
});

DRIVER_COMMAND("lobbyTap", [](Json command, DriverContext &c) -> QCoro::Task<Json> {
    MeetingPage &page = lobby(c);
    const int row = int(integer(command, "card", 0)) + 1;
    if (row < 1 || row >= page.listModel()->rowCount())
        throw std::runtime_error("no such card");
    page.listView()->scrollTo(page.listModel()->index(row));
    const RowLayout layout = page.cardDelegate()->layoutInView(page.listView(), page.listModel()->index(row));
    clickPoint(page.listView()->viewport(), layout.rect(QStringLiteral("title")).center());
    co_return Json{{"lobby", lobbyState(c)}};
});

DRIVER_COMMAND("lobbyJoin", [](Json command, DriverContext &c) -> QCoro::Task<Json> {
    MeetingPage &page = lobby(c);
    page._showJoinMeetingDialog(&page);
    auto *dialog = topOf<JoinMeetingDialogContent>(c);
    if (!dialog)
        throw std::runtime_error("the join dialog did not open");
    dialog->numberField()->insert(text(command, "number"));
    dialog->passwordField()->insert(text(command, "password"));
    dialog->join();
    if (topOf<JoinMeetingDialogContent>(c) == dialog) {
        dialog->dismiss();
        throw std::runtime_error("the join dialog took no number");
    }
    co_return Json{{"lobby", lobbyState(c)}};
});

DRIVER_COMMAND("lobbyPassword", [](Json command, DriverContext &c) -> QCoro::Task<Json> {
    auto *dialog = topOf<DialogInputRoomLockView>(c);
    if (!dialog)
        throw std::runtime_error("no room-password dialog is up");
    dialog->field()->insert(text(command, "password"));
    dialog->confirm();
    co_return Json{{"lobby", lobbyState(c)}};
});

DRIVER_COMMAND([](Json &state, const QString &, DriverContext &c) { state["lobby"] = lobbyState(c); });

} // namespace driver_meeting_lobby_commands
