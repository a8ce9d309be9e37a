// The driver's commands for the sheets of the meeting-room screen on top of the window: the audience list,
// the person sheet, the moderation of a chat line, the report page and the owner's settings.
//
//   {"cmd":"meetingRoomAudience"}                 the audience strip's tap; waits for the first page ->
//                                                 {"mode", "rows" [{userId, nickname, account, button}],
//                                                 "more"}
//   {"cmd":"meetingRoomAudienceTap","index","region"}  a tap on `region` ("avatar", "button:kick",
//                                                 "button:invite") of row `index` of the open list -> rows
//   {"cmd":"meetingRoomAudienceMore"}             the list's load-more; waits for it -> rows
//   {"cmd":"meetingRoomPerson","seat"|"host"}     a tap on seat `seat` (an index) or on the host; waits for
//                                                 the profile -> {"nickname", "account", "signature", "sex",
//                                                 "age", "leaveSeat", "seatControls" [labels], "report"}
//   {"cmd":"meetingRoomPersonAct","action"}       "avatar", "leaveSeat" or "report" on the open person sheet,
//                                                 or "seat" with "label": that control of its seat row
//   {"cmd":"meetingRoomLineModerate","index","choice","ban","confirm"}  a tap on chat line `index`; with
//                                                 "choice" "mute" picks ban entry `ban` (0-4), with "kick"
//                                                 answers the confirmation with `confirm` -> {"opened"}
//   {"cmd":"meetingRoomReport","reason","description","submit"}  on the open report page: taps reason
//                                                 `reason`, types `description`, submits if `submit` ->
//                                                 {"open", "chosen", "description"}
//   {"cmd":"meetingRoomSettings","entry"}         the owner's settings glyph, then entry `entry` (an id,
//   none:
//                                                 the hub alone) -> {"entries" [names], "sheet" (class)}
//   {"cmd":"meetingRoomSettingsDetail","name","notice"}  fills the open room-information sheet and saves
//   {"cmd":"meetingRoomSettingsSwitch","which","on"}     "screenSpeech" or "joinRoomNotice" on the open
//                                                 public-screen sheet -> {"screenSpeech", "joinRoomNotice"}
//   {"cmd":"meetingRoomSettingsType","index"}     taps type `index` (none: no tap) and saves
//   {"cmd":"meetingRoomSettingsLock","password"}  types the password and saves
//   {"cmd":"meetingRoomSettingsBackground","index"}  waits for the pictures, taps `index` (none: no tap) and
//                                                 saves -> {"count", "chosen"}

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include "app/components/list/refresh_list_view.h"
#include "app/router/navigator.h"
#include "app/utils/ui_clock.h"
#include "app/views/chat/widget/chat_setting_switch.h"
#include "app/views/voice_live/controller/live_controller.h"
#include "app/views/voice_live/view/audience_dialogs.h"
#include "app/views/voice_live/view/live_audio_room.h"
#include "app/views/voice_live/view/report_yl_view.h"
#include "app/views/voice_live/view/room_set_dialogs.h"
#include "app/views/voice_live/view/seat_dialogs.h"
#include "tests/e2e/client_driver/driver_commands.h"

namespace driver_meeting_room_sheets_commands {

using namespace std::chrono_literals;
using namespace voice_live;

namespace {

using driver_commands::onTop;

LiveAudioRoom &screenOnTop()
{
    Navigator *window = Navigator::root();
    if (window) {
        const QList<QWidget *> all = window->widgets();
        for (auto it = all.rbegin(); it != all.rend(); ++it) {
            if (auto *screen = qobject_cast<LiveAudioRoom *>(*it))
                return *screen;
        }
    }
    throw std::runtime_error("no meeting screen is shown");
}

LiveController &runningRoom()
{
    LiveController *c = LiveController::instance();
    if (!c)
        throw std::runtime_error("no meeting runs");
    return *c;
}

// Waits (at most five seconds) until `done` holds.
QCoro::Task<bool> waitFor(std::function<bool()> done)
{
    for (int i = 0; i < 250 && !done(); ++i)
        co_await ui_clock::sleep(20ms);
    co_return done();
}

Json rowsOf(const DialogAudienceListView &list)
{
    Json rows = Json::array();
    for (int i = 0; i < list.model()->size(); ++i) {
        const RowLayout l = list.delegate()->layoutInView(list.list(), list.model()->index(i));
        QString button;
        if (l.contains(QStringLiteral("button:kick")))
            button = l.text(QStringLiteral("button:kick"));
        else if (l.contains(QStringLiteral("button:invite")))
            button = l.text(QStringLiteral("button:invite"));
        rows.push_back({{"userId", list.model()->at(i).userId.toStdString()},
                        {"nickname", l.text(QStringLiteral("name")).toStdString()},
                        {"account", l.text(QStringLiteral("account")).toStdString()},
                        {"button", button.toStdString()}});
    }
    return Json{{"mode", list.mode()}, {"rows", rows}, {"more", list.model()->hasMore()}};
}

Json personOf(const DialogRoomPeopleAdminView &sheet)
{
    Json controls = Json::array();
    if (sheet.seatControls()) {
        for (const QString &label : sheet.seatControls()->labels())
            controls.push_back(label.toStdString());
    }
    return Json{{"nickname", sheet.nicknameLabel()->text().toStdString()},
                {"account", sheet.accountLabel()->text().toStdString()},
                {"signature", sheet.signatureLabel()->text().toStdString()},
                {"sex", sheet.sexAge()->picture().toStdString()},
                {"age", sheet.sexAge()->text().toStdString()},
                {"leaveSeat", sheet.leaveSeatButton() != nullptr},
                {"seatControls", sheet.seatControls() ? controls : Json()},
                {"report", sheet.reportLink() != nullptr}};
}

} // namespace

DRIVER_COMMAND("meetingRoomAudience", [](Json, DriverContext &) -> QCoro::Task<Json> {
    screenOnTop().openAudienceList();
    auto &list = onTop<DialogAudienceListView>("the audience list");
    const QPointer<DialogAudienceListView> guard(&list);
    co_await waitFor([guard] { return !guard || !guard->model()->isLoading(); });
    co_return rowsOf(onTop<DialogAudienceListView>("the audience list"));
});

DRIVER_COMMAND("meetingRoomAudienceTap", [](Json command, DriverContext &) -> QCoro::Task<Json> {
    auto &list = onTop<DialogAudienceListView>("the audience list");
    list.tapRow(int(driver_commands::integer(command, "index")), driver_commands::text(command, "region"));
    co_return rowsOf(list);
});

DRIVER_COMMAND("meetingRoomAudienceMore", [](Json, DriverContext &) -> QCoro::Task<Json> {
    auto &list = onTop<DialogAudienceListView>("the audience list");
    const QPointer<DialogAudienceListView> guard(&list);
    list.model()->loadMore();
    co_await waitFor([guard] { return !guard || !guard->model()->isLoading(); });
    co_return rowsOf(onTop<DialogAudienceListView>("the audience list"));
});

DRIVER_COMMAND("meetingRoomPerson", [](Json command, DriverContext &) -> QCoro::Task<Json> {
    LiveAudioRoom &screen = screenOnTop();
    if (driver_commands::flag(command, "host"))
        screen.tapHost();
    else
        screen.tapSeat(int(driver_commands::integer(command, "seat")));
    auto &sheet = onTop<DialogRoomPeopleAdminView>("the person sheet");
    const QPointer<DialogRoomPeopleAdminView> guard(&sheet);
    // A refused profile never arrives: the wait ends and the fields stay empty.
    co_await waitFor([guard] { return !guard || guard->profile().has_value(); });
    co_return personOf(onTop<DialogRoomPeopleAdminView>("the person sheet"));
});

DRIVER_COMMAND("meetingRoomPersonAct", [](Json command, DriverContext &) -> QCoro::Task<Json> {
    auto &sheet = onTop<DialogRoomPeopleAdminView>("the person sheet");
    const QString action = driver_commands::text(command, "action");
    if (action == QLatin1String("avatar"))
        sheet.tapAvatar();
    else if (action == QLatin1String("leaveSeat") && sheet.leaveSeatButton())
        sheet.tapLeaveSeat();
    else if (action == QLatin1String("report") && sheet.reportLink())
        sheet.tapReport();
    else if (action == QLatin1String("seat") && sheet.seatControls()) {
        if (!sheet.seatControls()->tap(driver_commands::text(command, "label")))
            throw std::runtime_error("the person sheet's seat row has no such control");
    } else
        throw std::runtime_error("the person sheet offers no such action");
    co_return Json::object();
});

DRIVER_COMMAND("meetingRoomLineModerate", [](Json command, DriverContext &) -> QCoro::Task<Json> {
    LiveAudioRoom &screen = screenOnTop();
    LiveController &c = runningRoom();
    const int index = int(driver_commands::integer(command, "index"));
    if (index < 0 || index >= int(c.chatList().size()))
        throw std::runtime_error("no such chat line");
    const bool opened = line_moderation::open(&screen, &c, c.chatList()[std::size_t(index)]);
    const QString choice = driver_commands::text(command, "choice");
    if (!opened || choice.isEmpty())
        co_return Json{{"opened", opened}};
    auto finishing = driver_commands::finishLineModeration(
        choice, int(driver_commands::integer(command, "ban")), driver_commands::flag(command, "confirm"),
        QStringLiteral("moderationMute"), QStringLiteral("moderationKick"), line_moderation::followDelay);
    co_await std::move(finishing);
    co_return Json{{"opened", true}};
});

DRIVER_COMMAND("meetingRoomReport", [](Json command, DriverContext &) -> QCoro::Task<Json> {
    auto &page = onTop<ReportYlView>("the report page");
    const QPointer<ReportYlView> guard(&page);
    if (command.contains("reason"))
        page.tapReason(int(driver_commands::integer(command, "reason")));
    if (command.contains("description"))
        page.description()->setPlainText(driver_commands::text(command, "description"));
    if (driver_commands::flag(command, "submit"))
        co_await page.submit();
    if (!guard)
        co_return Json{{"open", false}};
    int chosen = -1;
    for (int i = 0; i < guard->reasons().size(); ++i) {
        if (guard->reasons().at(i).check)
            chosen = i;
    }
    Navigator *window = Navigator::root();
    co_return Json{{"open", window && window->topWidget() == guard.data()},
                   {"chosen", chosen},
                   {"description", guard->description()->toPlainText().toStdString()}};
});

DRIVER_COMMAND("meetingRoomSettings", [](Json command, DriverContext &) -> QCoro::Task<Json> {
    screenOnTop().settingsButton()->click();
    auto &hub = onTop<DialogRoomSetView>("the room settings");
    Json entries = Json::array();
    for (int i = 0; hub.cell(i); ++i)
        entries.push_back(
            hub.cell(i)->findChild<QLabel *>(QStringLiteral("entryName"))->text().toStdString());
    Json sheet;
    if (command.contains("entry")) {
        if (QWidget *opened = hub.openEntry(driver_commands::integer(command, "entry")))
            sheet = opened->metaObject()->className();
    }
    co_return Json{{"entries", entries}, {"sheet", sheet}};
});

DRIVER_COMMAND("meetingRoomSettingsDetail", [](Json command, DriverContext &) -> QCoro::Task<Json> {
    auto &sheet = onTop<DialogRoomDetailSetView>("the room information sheet");
    if (command.contains("name"))
        sheet.nameField()->setText(driver_commands::text(command, "name"));
    if (command.contains("notice"))
        sheet.noticeField()->setText(driver_commands::text(command, "notice"));
    co_await sheet.save();
    co_return Json::object();
});

DRIVER_COMMAND("meetingRoomSettingsSwitch", [](Json command, DriverContext &) -> QCoro::Task<Json> {
    auto &sheet = onTop<DialogRoomScreenSetView>("the public screen sheet");
    const bool screenSpeech = driver_commands::text(command, "which") == QLatin1String("screenSpeech");
    ChatSettingSwitch *toggle = screenSpeech ? sheet.screenSpeechSwitch() : sheet.joinNoticeSwitch();
    if (toggle->isChecked() != driver_commands::flag(command, "on"))
        toggle->click();
    co_return Json{{"screenSpeech", sheet.screenSpeechSwitch()->isChecked()},
                   {"joinRoomNotice", sheet.joinNoticeSwitch()->isChecked()}};
});

DRIVER_COMMAND("meetingRoomSettingsType", [](Json command, DriverContext &) -> QCoro::Task<Json> {
    auto &sheet = onTop<DialogRoomTypeSetView>("the room type sheet");
    if (command.contains("index"))
        sheet.tapCell(int(driver_commands::integer(command, "index")));
    const std::string choice = sheet.choice().toStdString();
    co_await sheet.save();
    co_return Json{{"choice", choice}};
});

DRIVER_COMMAND("meetingRoomSettingsLock", [](Json command, DriverContext &) -> QCoro::Task<Json> {
    auto &sheet = onTop<DialogRoomLockSetView>("the room lock sheet");
    sheet.passwordField()->setText(driver_commands::text(command, "password"));
    co_await sheet.save();
    co_return Json::object();
});

DRIVER_COMMAND("meetingRoomSettingsBackground", [](Json command, DriverContext &) -> QCoro::Task<Json> {
    auto &sheet = onTop<DialogRoomBackgroundSetView>("the room background sheet");
    const QPointer<DialogRoomBackgroundSetView> guard(&sheet);
    co_await waitFor([guard] { return !guard || !guard->backgrounds().empty(); });
    if (!guard)
        throw std::runtime_error("the room background sheet closed");
    if (command.contains("index"))
        guard->tapCell(int(driver_commands::integer(command, "index")));
    guard->save();
    co_return Json{{"count", guard->backgrounds().size()}, {"chosen", guard->chosen()}};
});

} // namespace driver_meeting_room_sheets_commands
