// The driver's commands over a circle's home, as a user meets it: opening it from a listed record or from a
// circle card received in a chat, its header's state, following, sharing it to a chat and its detail dialog.
//
//   {"cmd":"openCircleHome","circle","name"}       pushes the home of that circle (a record as a list gives
//                                                  it: id and name) and waits for its details -> the
//                                                  "circleHome" answer
//   {"cmd":"openCircleCard","chat"}                the last circle card (type 19) of the conversation with
//                                                  `chat` opened as a tap on it opens it -> "circleHome"
//   {"cmd":"circleHome"}                           the shown home: {"open", "loading", "name", "follow": the
//                                                  button's text, "manage": the management entry shows}
//   {"cmd":"circleHomeFollow"}                     a tap on "关注" and the wait for its answer ->
//   "circleHome"
//   {"cmd":"circleHomeShare","uid"}                the more sheet's "分享", that person's row ticked in the
//                                                  forward picker and "完成" -> {"closed": the picker went}
//   {"cmd":"circleHomeDetail"}                     the more sheet's "圈子详情" -> {"members": the
//   "成员数量："
//                                                  row, "active": the "今日活跃：" row}

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>

#include <QCoro/QCoroTimer>

#include <chrono>
#include <functional>

#include "app/dynamics/widgets/comment_menu_sheet.h"
#include "app/views/chat/chat_vm.h"
#include "app/views/chat/rows/chat_row_actions.h"
#include "app/views/chat/select_people.h"
#include "app/views/circle/circle_sort_home.h"
#include "app/views/circle/widget/circle_detail_dialog.h"
#include "app/views/contact/widget/friends_cell.h"
#include "tests/e2e/client_driver/driver_commands.h"

namespace driver_circle_home_commands {

using namespace driver_commands;

// Polls `holds` for at most 4 seconds, within the test's bound for an answer.
QCoro::Task<bool> circleEventually(std::function<bool()> holds)
{
    for (int i = 0; i < 200; ++i) {
        if (holds())
            co_return true;
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    }
    co_return holds();
}

// The home of the top page of the pages navigator, null for none.
CircleSortHome *shownCircleHome(DriverContext &c)
{
    return qobject_cast<CircleSortHome *>(c.pages().topPage());
}

Json circleHomeState(DriverContext &c)
{
    CircleSortHome *home = shownCircleHome(c);
    if (!home)
        return Json{{"open", false}};
    return Json{{"open", true},
                {"loading", home->isLoading()},
                {"name", home->nameLabel()->text()},
                {"follow", home->followButton()->text()},
                {"manage", home->manageButton()->isVisibleTo(home)}};
}

QCoro::Task<Json> settledCircleHome(DriverContext &c)
{
    if (!co_await circleEventually([&c] {
            CircleSortHome *home = shownCircleHome(c);
            return home && !home->isLoading() && !home->levelBadge()->text().isEmpty();
        }))
        throw std::runtime_error("no circle home showed");
    // The details answer after the page shows its record; a little while for them to land.
    co_await QCoro::sleepFor(std::chrono::milliseconds(600));
    co_return circleHomeState(c);
}

CircleSortHome &requireCircleHome(DriverContext &c)
{
    CircleSortHome *home = shownCircleHome(c);
    if (!home)
        throw std::runtime_error("no circle home is open");
    return *home;
}

QCoro::Task<void> chooseInMoreSheet(DriverContext &c, CircleSortHome &home, const QString &row)
{
    home.showMoreSheet();
    CommentMenuSheet *sheet = nullptr;
    co_await circleEventually([&] {
        sheet = qobject_cast<CommentMenuSheet *>(c.pages().topWidget());
        return sheet != nullptr;
    });
    if (!sheet || !sheet->row(row))
        throw std::runtime_error("the more sheet has no " + row.toStdString());
    sheet->row(row)->click();
}

DRIVER_COMMAND("openCircleHome", [](Json command, DriverContext &c) -> QCoro::Task<Json> {
    TopicEntity record;
    record.id = integer(command, "circle");
    record.name = text(command, "name");
    c.pages().pushPage(new CircleSortHome(record), Navigator::Transition::none);
    co_return co_await settledCircleHome(c);
});

DRIVER_COMMAND("openCircleCard", [](Json command, DriverContext &c) -> QCoro::Task<Json> {
    QString body;
    // The one-to-one conversation, whichever chat type it is held under.
    for (const int chatType : {0, 1})
        if (const ChatVM::MessageList *list = ChatVM::instance().messageList(text(command, "chat"), chatType))
            for (const ChatRecord &record : *list)
                if (record.msgType.value_or(-1) == 19)
                    body = record.text.value_or(QString());
    if (body.isEmpty())
        throw std::runtime_error("no circle card in that conversation");
    ChatRowActions::standard().openCircle(c.pages().topPage(), body);
    co_return co_await settledCircleHome(c);
});

DRIVER_COMMAND("circleHome",
               [](Json, DriverContext &c) -> QCoro::Task<Json> { co_return circleHomeState(c); });

DRIVER_COMMAND("circleHomeFollow", [](Json, DriverContext &c) -> QCoro::Task<Json> {
    CircleSortHome &home = requireCircleHome(c);
    home.followButton()->click();
    const QPointer<CircleSortHome> guard(&home);
    co_await circleEventually(
        [guard] { return !guard || guard->followButton()->text() != QStringLiteral("关注"); });
    co_return circleHomeState(c);
});

DRIVER_COMMAND("circleHomeShare", [](Json command, DriverContext &c) -> QCoro::Task<Json> {
    CircleSortHome &home = requireCircleHome(c);
    co_await chooseInMoreSheet(c, home, QStringLiteral("分享"));
    SelectPeople *picker = nullptr;
    co_await circleEventually([&] {
        picker = qobject_cast<SelectPeople *>(c.pages().topPage());
        return picker && picker->isLoaded();
    });
    if (!picker) {
        QWidget *top = c.pages().topWidget();
        throw std::runtime_error(std::string("the forward picker did not show; on top: ") +
                                 (top ? top->metaObject()->className() : "nothing"));
    }
    const int row = picker->list()->cellModel()->rowOfKey(QStringLiteral("user:") + text(command, "uid"));
    if (row < 0)
        throw std::runtime_error("the picker has no row for " + text(command, "uid").toStdString());
    picker->list()->activate(row);
    const QPointer<SelectPeople> guard(picker);
    picker->complete();
    Navigator *pages = &c.pages();
    const bool closed =
        co_await circleEventually([guard, pages] { return !guard || pages->topPage() != guard; });
    co_return Json{{"closed", closed}};
});

DRIVER_COMMAND("circleHomeDetail", [](Json, DriverContext &c) -> QCoro::Task<Json> {
    CircleSortHome &home = requireCircleHome(c);
    co_await chooseInMoreSheet(c, home, QStringLiteral("圈子详情"));
    CircleDetailDialog *dialog = nullptr;
    co_await circleEventually([&] {
        dialog = qobject_cast<CircleDetailDialog *>(c.pages().topWidget());
        return dialog != nullptr;
    });
    if (!dialog)
        throw std::runtime_error("the detail dialog did not show");
    const Json out{{"members", dialog->valueOf(QStringLiteral("成员数量："))},
                   {"active", dialog->valueOf(QStringLiteral("今日活跃："))}};
    dialog->dismiss();
    co_return out;
});

} // namespace driver_circle_home_commands
