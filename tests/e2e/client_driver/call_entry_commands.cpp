// The driver's commands for the places a user starts a call from, each a click on the real control: the
// call entry of a chat's "+" panel, the "语音通话" button of a friend's profile, a call record in a chat and
// the rows of the sheet that asks between video and voice.
//
//   {"cmd":"chatCallEntry"}                        on the chat screen on top: the "+" button (unless its
//                                                  panel is open already), then the panel's call entry
//                                                  -> {"panelOpen"}
//   {"cmd":"openFriendProfile","uid"}              pushes that friend's profile page
//   {"cmd":"profileCall"}                          the "语音通话" button of the profile on top
//   {"cmd":"callRecordTap"}                        on the chat screen on top: a mouse click on the call part
//                                                  of the newest call record shown -> {"mode"}: the record's
//                                                  mode (null when it has none)
//   {"cmd":"callSheetRow","row"}                   clicks the row "callVideo", "callVoice" or "callCancel" of
//                                                  the call sheet shown
//   "state" answers "callSheet": the texts of the call sheet's rows in order, null while none shows; and
//   "shownCallRecords": how many call records the chat screen on top lists (null when no chat is on top)

#include <QAbstractButton>
#include <QApplication>
#include <QListView>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

#include "app/components/choice_sheet.h"
#include "app/router/navigator.h"
#include "app/views/chat/list/chat_message_list.h"
#include "app/views/chat/rows/chat_item_delegate.h"
#include "app/views/chat/screen/chat_screen_base.h"
#include "app/views/chat/widget/desktop_chat_actions.h"
#include "app/views/contact/friend_info.h"
#include "app/views/contact/friend_vm.h"
#include "app/views/meeting/call_entity.h"
#include "tests/e2e/client_driver/driver_commands.h"

namespace driver_call_entry_commands {

using namespace driver_commands;

namespace {

ChatScreenBase &topChat(DriverContext &c)
{
    auto *screen = qobject_cast<ChatScreenBase *>(c.pages().topPage());
    if (!screen)
        throw std::runtime_error("the top page is no chat screen");
    return *screen;
}

// The call sheet that shows now: the newest one not closed yet.
ChoiceSheet *shownCallSheet()
{
    ChoiceSheet *shown = nullptr;
    for (QWidget *w : QApplication::allWidgets()) {
        auto *sheet = qobject_cast<ChoiceSheet *>(w);
        if (sheet && sheet->objectName() == QLatin1String("CallSelectSheet") && !sheet->isHidden())
            shown = sheet;
    }
    return shown;
}

void pressButton(QAbstractButton &button, const std::string &what)
{
    if (!button.isVisible() || !button.isEnabled())
        throw std::runtime_error(what + " cannot be clicked");
    button.click();
}

void mouseClick(QWidget &widget, QPoint at)
{
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
        QMouseEvent event(type, QPointF(at), QPointF(widget.mapToGlobal(at)), Qt::LeftButton, held,
                          Qt::NoModifier);
        QApplication::sendEvent(&widget, &event);
    }
}

} // namespace

DRIVER_COMMAND("chatCallEntry", [](Json, DriverContext &c) -> QCoro::Task<Json> {
    c.pages().show();
    ChatScreenBase &screen = topChat(c);
    DesktopChatActions *bar = screen.actionsBar();
    if (!bar->isVisible())
        pressButton(*screen.plusButton(), "the \"+\" button");
    const QList<ChatActionOption> &options = bar->shownOptions();
    const QList<QAbstractButton *> buttons = bar->buttons();
    for (qsizetype i = 0; i < options.size() && i < buttons.size(); ++i) {
        if (options[i].key == QLatin1String("media")) {
            pressButton(*buttons[i], "the call entry");
            co_return Json{{"panelOpen", screen.panelOpen()}};
        }
    }
    throw std::runtime_error("the chat's \"+\" panel has no call entry");
});

DRIVER_COMMAND("openFriendProfile", [](Json command, DriverContext &c) -> QCoro::Task<Json> {
    c.pages().show();
    FriendRecord friendRecord = FriendVm::instance().getFriendInfoByUid(text(command, "uid"));
    if (!friendRecord)
        throw std::runtime_error("no such friend");
    c.pages().pushPage(new FriendInfo(QVariant::fromValue(friendRecord)), Navigator::Transition::none);
    co_return Json::object();
});

DRIVER_COMMAND("profileCall", [](Json, DriverContext &c) -> QCoro::Task<Json> {
    auto *profile = qobject_cast<FriendInfo *>(c.pages().topPage());
    if (!profile)
        throw std::runtime_error("the top page is no friend profile");
    click(profile, QStringLiteral("语音通话"));
    co_return Json::object();
});

DRIVER_COMMAND("callRecordTap", [](Json, DriverContext &c) -> QCoro::Task<Json> {
    c.pages().show();
    ChatScreenBase &screen = topChat(c);
    QListView *view = screen.messageList()->view();
    ChatItemDelegate *delegate = screen.messageList()->delegate();
    QAbstractItemModel *model = view->model();
    for (int row = model->rowCount() - 1; row >= 0; --row) {
        const QModelIndex index = model->index(row, 0);
        const ChatRecord record = delegate->recordAt(index);
        if (record.msgType != 13)
            continue;
        view->scrollTo(index);
        const chat_rows::RowViewModel vm = delegate->viewModel(index);
        for (const chat_rows::HitArea &hit : vm.hits) {
            if (hit.action != chat_rows::Action::CallBack)
                continue;
            mouseClick(*view->viewport(), hit.rect.translated(view->visualRect(index).topLeft()).center());
            const std::optional<Json> body = json_util::parse(record.text.value_or(QString()));
            const CallEntity call = CallEntity::fromJson(body.value_or(Json::object()));
            co_return Json{{"mode", call.mode ? Json(*call.mode) : Json()}};
        }
        throw std::runtime_error("the newest call record has no call part to click");
    }
    throw std::runtime_error("the chat shows no call record");
});

DRIVER_COMMAND("callSheetRow", [](Json command, DriverContext &) -> QCoro::Task<Json> {
    ChoiceSheet *sheet = shownCallSheet();
    if (!sheet)
        throw std::runtime_error("no call sheet shows");
    auto *row = sheet->findChild<QPushButton *>(text(command, "row"));
    if (!row)
        throw std::runtime_error("the call sheet has no row " + text(command, "row").toStdString());
    pressButton(*row, "the sheet's row");
    co_return Json::object();
});

DRIVER_COMMAND([](Json &state, const QString &, DriverContext &c) {
    state["shownCallRecords"] = nullptr;
    // Read only while the window exists: the state must not be what makes it.
    if (Navigator::root()) {
        if (auto *screen = qobject_cast<ChatScreenBase *>(c.pages().topPage())) {
            QAbstractItemModel *model = screen->messageList()->view()->model();
            int shown = 0;
            for (int row = 0; row < model->rowCount(); ++row)
                shown +=
                    screen->messageList()->delegate()->recordAt(model->index(row, 0)).msgType == 13 ? 1 : 0;
            state["shownCallRecords"] = shown;
        }
    }
    const ChoiceSheet *sheet = shownCallSheet();
    if (!sheet) {
        state["callSheet"] = nullptr;
        return;
    }
    Json rows = Json::array();
    for (const QPushButton *row : sheet->findChildren<QPushButton *>())
        rows.push_back(row->text().toStdString());
    state["callSheet"] = rows;
});

} // namespace driver_call_entry_commands
