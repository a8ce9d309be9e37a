// The driver's commands for the lobby's meeting pages, used as a person uses them: open the quick or the
// scheduled meeting from the lobby, fill its form (password switch and field, the length and start sheets)
// and press "完成"; search the meeting history, page it and open a meeting's minutes.
//
//   {"cmd":"quickMeetingOpen"} / {"cmd":"scheduleMeetingOpen"}   taps the lobby's entry -> {"meetingPages"}
//   {"cmd":"meetingFormFill","password"?,"minutes"?,"start"?}     on the quick or scheduled page on top:
//        "password" a text switches the password on and types it, null switches it off; "minutes" picks
//        that length through the duration sheet; "start" ("yyyy-MM-dd HH:mm", scheduled page) turns the
//        start sheet's wheels to it and confirms (the sheet keeps its limits)
//   {"cmd":"meetingFormCopy"}                                     the number's copy icon -> {"clipboard"}
//   {"cmd":"meetingFormDone"}                                     presses "完成" and waits for the answer
//   {"cmd":"historyMeetingOpen"}                                  the lobby's "历史会议", waits for the list
//   {"cmd":"historyMeetingSearch","keyword"}                      types the keyword, presses Enter, waits
//   {"cmd":"historyMeetingMore"}                                  loads the next page and waits
//   {"cmd":"historyMeetingMinutes","row"}                         taps the row's "会议纪要"
//   {"cmd":"historyMeetingCopy"}                                  "复制" on the minutes page -> {"clipboard"}
//
// "state" answers "meetingPages": {"quick" / "schedule": {"number", "minutes", "password" (on), "start"
// (the start row), "creating", "toast"} or null, "history": {"rows" [{code, name, detail, minutes}], "empty",
// "more", "toast"} or null, "minutes": {"heading", "time", "summary"} or null}.

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "app/components/list/refresh_list_view.h"
#include "app/components/wheel_picker.h"
#include "app/utils/text_toast.h"
#include "app/utils/toast_bubble.h"
#include "app/views/chat/widget/chat_setting_switch.h"
#include "app/views/meeting/history_meeting_cell_delegate.h"
#include "app/views/meeting/history_meeting_list_model.h"
#include "app/views/meeting/history_meeting_page.h"
#include "app/views/meeting/meeting_both.h"
#include "app/views/meeting/meeting_form.h"
#include "app/views/meeting/meeting_page.h"
#include "app/views/meeting/meeting_start_time_sheet.h"
#include "app/views/meeting/quick_meeting_page.h"
#include "app/views/meeting/schedule_meeting_page_new.h"
#include "tests/e2e/client_driver/driver_commands.h"

namespace driver_meeting_pages_commands {

using namespace driver_commands;

namespace {

// Reads the toast that belongs to `page`. The cast yields null both when no toast is current and
// when the current one is not a ToastBubble, and either way the answer is an empty string.
QString pageToast(QWidget *page)
{
    auto *bubble = qobject_cast<ToastBubble *>(TextToast::current(page));
    return bubble ? bubble->text() : QString();
}

// Builds the one shape that the quick and the scheduled form share, so `pagesState` passes in the
// values the two page classes expose separately. "password" reports whether the switch is on, not
// the text typed into the field.
Json formState(QWidget *page, const QString &number, int minutes, meeting_form::PasswordRow *password,
               bool creating, const QString &start)
{
    return Json{
        {"number", number.toStdString()}, {"minutes", minutes},   {"password", password->passwordEnabled()},
        {"start", start.toStdString()},   {"creating", creating}, {"toast", pageToast(page).toStdString()}};
}

// Reads the rows from the model's roles instead of the painted cells, so rows scrolled out of view
// are listed too. "empty" is the label's real visibility: Qt's isVisible() is false while a parent
// is hidden, so it is not the same as "rows" having no elements.
Json historyState(HistoryMeetingPage &page)
{
    Json rows = Json::array();
    HistoryMeetingListModel *model = page.listModel();
    for (int r = 0; r < model->size(); ++r) {
        const QModelIndex index = model->index(r);
        rows.push_back({{"code", index.data(HistoryMeetingListModel::CodeRole).toString().toStdString()},
                        {"name", index.data(Qt::DisplayRole).toString().toStdString()},
                        {"detail", index.data(HistoryMeetingListModel::DetailRole).toString().toStdString()},
                        {"minutes", index.data(HistoryMeetingListModel::HasSummaryRole).toBool()}});
    }
    return Json{{"rows", rows},
                {"empty", page.emptyLabel()->isVisible()},
                {"more", model->hasMore()},
                {"toast", pageToast(&page).toStdString()}};
}

// Each of the four keys is looked up on its own and is always written, with null standing for a
// page that is not found. A caller can therefore read "quick" or "history" without first testing
// that the key exists.
Json pagesState(DriverContext &c)
{
    Json out = Json::object();
    // The quick form has no start row, so it passes an empty QString and its "start" comes out as
    // "".
    if (auto *quick = pageOfClass<QuickMeetingPage>(c))
        out["quick"] = formState(quick, quick->meetingNumber(), quick->durationMinutes(),
                                 quick->passwordRow(), quick->creating(), QString());
    else
        out["quick"] = nullptr;
    if (auto *schedule = pageOfClass<ScheduleMeetingPageNew>(c))
        out["schedule"] =
            formState(schedule, schedule->meetingNumber(), schedule->durationMinutes(),
                      schedule->passwordRow(), schedule->creating(), schedule->startLabel()->text());
    else
        out["schedule"] = nullptr;
    if (auto *history = pageOfClass<HistoryMeetingPage>(c))
        out["history"] = historyState(*history);
    else
        out["history"] = nullptr;
    if (auto *minutes = pageOfClass<MeetingBoth>(c))
        out["minutes"] = {{"heading", minutes->headingLabel()->text().toStdString()},
                          {"time", minutes->timeLabel()->text().toStdString()},
                          {"summary", minutes->summaryLabel()->text().toStdString()}};
    else
        out["minutes"] = nullptr;
    return out;
}

// Presses the lobby's button at position `entry` and waits until a page of class `Page` is the top
// page. The lobby must be reachable first, as requirePage supplies it. `what` only names the page
// in the error text.
template <class Page> QCoro::Task<Page *> openFromLobby(DriverContext &c, int entry, const char *what)
{
    MeetingPage &lobby = requirePage<MeetingPage>(c, "the meeting lobby");
    lobby.entries().at(entry)->click();
    if (!co_await pollUntil([&] { return qobject_cast<Page *>(c.pages().topPage()) != nullptr; }))
        throw std::runtime_error(std::string(what) + " did not open");
    co_return qobject_cast<Page *>(c.pages().topPage());
}

// Sheets are looked for with topWidget(), whereas pages are looked for with topPage(). The error
// text takes the class name from the sheet's meta object, so `Sheet` has to be a QObject class
// with its own meta object.
template <class Sheet> QCoro::Task<Sheet *> sheetOnTop(DriverContext &c)
{
    if (!co_await pollUntil([&] { return qobject_cast<Sheet *>(c.pages().topWidget()) != nullptr; }))
        throw std::runtime_error(std::string(Sheet::staticMetaObject.className()) + " did not open");
    co_return qobject_cast<Sheet *>(c.pages().topWidget());
}

// Counts the sheet as closed once it is destroyed or something else is the top widget. Callers
// wait for this so that the next click does not happen while the sheet is still on top.
QCoro::Task<void> sheetClosed(DriverContext &c, QWidget *sheet)
{
    // The QPointer turns null when the sheet is deleted, so the polling never compares against a
    // dangling address.
    const QPointer<QWidget> guard(sheet);
    if (!co_await pollUntil([&] { return !guard || c.pages().topWidget() != guard.data(); }))
        throw std::runtime_error("the sheet did not close");
}

// Turns the length into a wheel position, opens the sheet by clicking the middle of its row, sets
// the wheel and confirms. It returns only after the sheet has gone, which lets `meetingFormFill`
// go straight on to the start sheet.
QCoro::Task<void> pickMinutes(DriverContext &c, meeting_form::DurationRow *row, int minutes)
{
    // The wheel is set by position, not by minutes: a length found third in kDurationChoices gives
    // index 2. A length that is not in the list makes std::find return end(), so the index equals
    // size() and the check below rejects it before any sheet is opened.
    const int index =
        int(std::find(meeting_form::kDurationChoices.begin(), meeting_form::kDurationChoices.end(), minutes) -
            meeting_form::kDurationChoices.begin());
    if (index >= int(meeting_form::kDurationChoices.size()))
        throw std::runtime_error("no such meeting length");
    clickPoint(row, row->rect().center());
    auto *sheet = co_await sheetOnTop<meeting_form::DurationSheet>(c);
    sheet->wheel()->setCurrentIndex(index);
    sheet->confirm();
    co_await sheetClosed(c, sheet);
}

// `text` is a reference to the caller's temporary, which lives until the awaiting expression ends.
// Await this call directly; a task stored for later would read a destroyed string.
QCoro::Task<void> pickStart(DriverContext &c, ScheduleMeetingPageNew &page, const QString &text)
{
    // Parsed before the row is clicked, so a malformed text fails without leaving a sheet open.
    const QDateTime wanted = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm"));
    if (!wanted.isValid())
        throw std::runtime_error("start is not yyyy-MM-dd HH:mm");
    clickPoint(page.startRow(), page.startRow()->rect().center());
    auto *sheet = co_await sheetOnTop<MeetingStartTimeSheet>(c);
    // The day wheel counts from the date of the sheet's minimum, and the other wheels split the
    // time into half-day, hour and minute. With a minimum on 2030-05-10, "2030-05-12 15:30" gives
    // day 2, period 15 / 12 = 1, hour 15 % 12 = 3 and minute 30. Midnight gives period 0 and hour
    // 0, so the hour wheel's first position stands for 0, not 1.
    sheet->dayWheel()->setCurrentIndex(int(sheet->minimum().date().daysTo(wanted.date())));
    sheet->periodWheel()->setCurrentIndex(wanted.time().hour() / 12);
    sheet->hourWheel()->setCurrentIndex(wanted.time().hour() % 12);
    sheet->minuteWheel()->setCurrentIndex(wanted.time().minute());
    sheet->confirm();
    co_await sheetClosed(c, sheet);
}

// A click toggles the switch, so it is pressed only when its state differs from the wanted one; an
// unconditional click would turn off a password that is already on.
void fillPassword(meeting_form::PasswordRow *row, const Json &value)
{
    if (value.is_null()) {
        if (row->passwordEnabled())
            row->passwordSwitch()->click();
        return;
    }
    if (!row->passwordEnabled())
        row->passwordSwitch()->click();
    // Clearing first makes the new text replace the old one. QLineEdit's insert() then checks the
    // result against the field's validator before accepting it.
    row->field()->clear();
    row->field()->insert(QString::fromStdString(value.get<std::string>()));
}

// Waits until the model is no longer loading. This works only when the load has already begun at
// the time of the call, because an idle model counts as settled. A page destroyed meanwhile also
// ends the wait without an error.
QCoro::Task<void> historySettled(HistoryMeetingPage &page)
{
    const QPointer<HistoryMeetingPage> guard(&page);
    if (!co_await pollUntil([&] { return !guard || !guard->listModel()->isLoading(); }))
        throw std::runtime_error("the meeting history did not load");
}

HistoryMeetingPage &history(DriverContext &c)
{
    return requirePage<HistoryMeetingPage>(c, "the meeting history");
}

} // namespace

DRIVER_COMMAND("quickMeetingOpen", [](Json, DriverContext &c) -> QCoro::Task<Json> {
    co_await openFromLobby<QuickMeetingPage>(c, 1, "the quick meeting");
    co_return Json{{"meetingPages", pagesState(c)}};
});

DRIVER_COMMAND("scheduleMeetingOpen", [](Json, DriverContext &c) -> QCoro::Task<Json> {
    co_await openFromLobby<ScheduleMeetingPageNew>(c, 2, "the scheduled meeting");
    co_return Json{{"meetingPages", pagesState(c)}};
});

// Applies the given parts in a fixed order: password, length, start. Each sheet is closed before
// the next part begins, and keys left out leave their fields untouched. A "start" on the quick
// page is refused only at its own step, when the password and length have already been applied.
DRIVER_COMMAND("meetingFormFill", [](Json command, DriverContext &c) -> QCoro::Task<Json> {
    auto *quick = qobject_cast<QuickMeetingPage *>(c.pages().topPage());
    auto *schedule = qobject_cast<ScheduleMeetingPageNew *>(c.pages().topPage());
    if (!quick && !schedule)
        throw std::runtime_error("no meeting form is on top");
    // One of the two pointers is set after the check above, so `quick` being null means that
    // `schedule` is valid.
    meeting_form::PasswordRow *password = quick ? quick->passwordRow() : schedule->passwordRow();
    if (command.contains("password"))
        fillPassword(password, command["password"]);
    if (command.contains("minutes"))
        co_await pickMinutes(c, quick ? quick->durationRow() : schedule->durationRow(),
                             int(integer(command, "minutes")));
    if (command.contains("start")) {
        if (!schedule)
            throw std::runtime_error("only a scheduled meeting has a start");
        co_await pickStart(c, *schedule, text(command, "start"));
    }
    co_return Json{{"meetingPages", pagesState(c)}};
});

// The clipboard is read directly after click() with no polling, so the command relies on the copy
// being done within the click itself.
DRIVER_COMMAND("meetingFormCopy", [](Json, DriverContext &c) -> QCoro::Task<Json> {
    auto *quick = qobject_cast<QuickMeetingPage *>(c.pages().topPage());
    auto *schedule = qobject_cast<ScheduleMeetingPageNew *>(c.pages().topPage());
    if (!quick && !schedule)
        throw std::runtime_error("no meeting form is on top");
    (quick ? quick->numberRow()->copyButton() : schedule->numberRow()->copyButton())->click();
    co_return Json{{"clipboard", QGuiApplication::clipboard()->text().toStdString()},
                   {"meetingPages", pagesState(c)}};
});

DRIVER_COMMAND("meetingFormDone", [](Json, DriverContext &c) -> QCoro::Task<Json> {
    QWidget *top = c.pages().topPage();
    // The page may be destroyed while the answer is awaited, so both pointers are guarded instead
    // of plain.
    const QPointer<QuickMeetingPage> quick(qobject_cast<QuickMeetingPage *>(top));
    const QPointer<ScheduleMeetingPageNew> schedule(qobject_cast<ScheduleMeetingPageNew *>(top));
    if (!quick && !schedule)
        throw std::runtime_error("no meeting form is on top");
    (quick ? quick->doneButton() : schedule->doneButton())->click();
    // Ends when the form is no longer creating or when its page is gone. If a quick page is
    // destroyed, `quick` becomes null, `schedule` was null from the start, and the last branch
    // gives true. A refusal ends the wait as well, so the caller has to judge the outcome by the
    // returned state, such as its toast.
    if (!co_await pollUntil(
            [&] { return quick ? !quick->creating() : (schedule ? !schedule->creating() : true); }))
        throw std::runtime_error("the meeting form got no answer");
    co_return Json{{"meetingPages", pagesState(c)}};
});

DRIVER_COMMAND("historyMeetingOpen", [](Json, DriverContext &c) -> QCoro::Task<Json> {
    HistoryMeetingPage *page = co_await openFromLobby<HistoryMeetingPage>(c, 3, "the meeting history");
    co_await historySettled(*page);
    co_return Json{{"meetingPages", pagesState(c)}};
});

// Waits for a finished refresh instead of using `historySettled`: during the pause the model is
// still idle, so that wait could end before the search has started.
DRIVER_COMMAND("historyMeetingSearch", [](Json command, DriverContext &c) -> QCoro::Task<Json> {
    HistoryMeetingPage &page = history(c);
    // The search's refresh starts after the field's pause; its end is counted from the press on.
    auto refreshed = std::make_shared<int>(0);
    // Connected before the text is set, so that no refresh caused by this command is missed. The
    // counter is shared with the lambda, and the model as context object drops the connection if
    // it is destroyed.
    const QMetaObject::Connection counting = QObject::connect(
        page.listModel(), &PagedListModel::refreshFinished, page.listModel(), [refreshed] { ++*refreshed; });
    page.searchField()->setText(text(command, "keyword"));
    // sendEvent() delivers the event before it returns and does not take ownership, which is why
    // the event can live on the stack.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(page.searchField(), &enter);
    const QPointer<HistoryMeetingPage> guard(&page);
    // A page that closes during the search counts as done; the answer is then built from whatever
    // pages remain.
    const bool done = co_await pollUntil([&] { return !guard || *refreshed > 0; });
    // Disconnected before the result is checked, so the connection is removed on the failing path
    // too.
    QObject::disconnect(counting);
    if (!done)
        throw std::runtime_error("the search did not run");
    co_return Json{{"meetingPages", pagesState(c)}};
});

// Asks the view to start the load and gives up at once if it declines. The wait that follows
// depends on startLoadMore() having put the model into its loading state.
DRIVER_COMMAND("historyMeetingMore", [](Json, DriverContext &c) -> QCoro::Task<Json> {
    HistoryMeetingPage &page = history(c);
    if (!page.listView()->startLoadMore())
        throw std::runtime_error("the history has no more to load");
    co_await historySettled(page);
    co_return Json{{"meetingPages", pagesState(c)}};
});

DRIVER_COMMAND("historyMeetingMinutes", [](Json command, DriverContext &c) -> QCoro::Task<Json> {
    HistoryMeetingPage &page = history(c);
    const int row = int(integer(command, "row"));
    if (row < 0 || row >= page.listModel()->size())
        throw std::runtime_error("no such row");
    const QModelIndex index = page.listModel()->index(row);
    // Scrolling comes before the layout is read, because the click below uses viewport
    // coordinates: a rectangle taken earlier would point to where the row was before the scroll.
    page.listView()->scrollTo(index);
    const RowLayout layout = page.cellDelegate()->layoutInView(page.listView(), index);
    // The row's own layout decides whether there is something to tap, so the click lands on the
    // same region the delegate lays out, at its centre.
    if (!layout.contains(QStringLiteral("summary")))
        throw std::runtime_error("the row has no minutes");
    clickPoint(page.listView()->viewport(), layout.rect(QStringLiteral("summary")).center());
    if (!co_await pollUntil([&] { return qobject_cast<MeetingBoth *>(c.pages().topPage()) != nullptr; }))
        throw std::runtime_error("the minutes did not open");
    co_return Json{{"meetingPages", pagesState(c)}};
});

// Works on the minutes page, unlike `meetingFormCopy`, which needs a form on top. The clipboard is
// again read right after the click.
DRIVER_COMMAND("historyMeetingCopy", [](Json, DriverContext &c) -> QCoro::Task<Json> {
    auto &minutes = requirePage<MeetingBoth>(c, "the minutes");
    minutes.copyButton()->click();
    co_return Json{{"clipboard", QGuiApplication::clipboard()->text().toStdString()},
                   {"meetingPages", pagesState(c)}};
});

// This form has no command name: it adds the pages to the driver's "state" answer through the same
// `pagesState` the commands use, so both report the same shape.
DRIVER_COMMAND([](Json &state, const QString &, DriverContext &c) { state["meetingPages"] = pagesState(c); });

} // namespace driver_meeting_pages_commands
