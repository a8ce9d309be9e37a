// The driver's commands for a group's own pages (the info page, its details, the notice and its editor), as
// a user reaches them: pressing the rows and buttons they see, picking a picture with the file dialog, and
// looking at the conversation list's row of a group.
//
//   {"cmd":"pressNamed","label"}                   presses the visible enabled button of the top entry whose
//                                                  text, accessible name or object name is `label` (rows
//                                                  show their text in a child label; icon buttons have none)
//   {"cmd":"fakePicturePicker","paths"}            the system's file dialog answers these paths from now on
//                                                  -> {"asked": how often it was opened so far}
//   {"cmd":"conversationAvatar","chat"}            the conversation list's row of `chat`, painted as the
//                                                  messages tab paints it -> {"found", "rgb": the colour at
//                                                  the centre of the row's avatar, "#rrggbb"}
//
// "state" also answers "groupPages": {"chatTitles": the title each open group chat screen shows, bottom to
// top; "notice": what the topmost notice page shows ({"shown", "editor", "editorUid", "time", "text"}), null
// without one; "editInfo": the topmost details page ({"name", "desc", "avatarUrl"}), null without one;
// "cached": the ids of the groups the client keeps}.

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>

#include <memory>

#include "app/components/f_nav_bar.h"
#include "app/views/chat/chat_group.h"
#include "app/views/chat/group/edit_group_info.h"
#include "app/views/chat/group/group_notice.h"
#include "app/views/chat/group/group_vm.h"
#include "app/views/chat/widget/chat_info_rows.h"
#include "app/views/message/session_filter_model.h"
#include "app/views/message/session_list_view.h"
#include "app/views/message/session_row_delegate.h"
#include "app/views/message/session_vm.h"
#include "tests/chat/fake_file_picker.h"
#include "tests/e2e/client_driver/driver_commands.h"

namespace driver_group_info_commands {

using driver_commands::text;

bool shownIn(const QWidget *w, const QWidget *root)
{
    return w == root ? root->isVisible() : w->isVisibleTo(root);
}

QAbstractButton *buttonNamed(QWidget *root, const QString &label)
{
    for (QAbstractButton *b : root->findChildren<QAbstractButton *>()) {
        const bool named = b->text() == label || b->accessibleName() == label || b->objectName() == label;
        if (named && shownIn(b, root) && b->isEnabled())
            return b;
    }
    throw std::runtime_error("no enabled button \"" + label.toStdString() + "\" on " +
                             root->metaObject()->className());
}

DRIVER_COMMAND("pressNamed", [](Json command, DriverContext &c) -> QCoro::Task<Json> {
    QWidget *top = c.pages().topWidget();
    if (!top)
        throw std::runtime_error("nothing is open");
    buttonNamed(top, text(command, "label"))->click();
    co_return Json::object();
});

// The file dialog of this process, once a test asked for it.
std::shared_ptr<FakePicker> &picker()
{
    static std::shared_ptr<FakePicker> made;
    return made;
}

DRIVER_COMMAND("fakePicturePicker", [](Json command, DriverContext &c) -> QCoro::Task<Json> {
    if (!picker()) {
        picker() = std::make_shared<FakePicker>();
        c.fakes().registrar.registerService<FileSelectionService>(picker());
    }
    QStringList paths;
    for (const Json &p : command.value("paths", Json::array())) {
        if (p.is_string())
            paths << QString::fromStdString(p.get<std::string>());
    }
    picker()->answer = paths;
    co_return Json{{"asked", picker()->requests.size()}};
});

// The conversation list of the messages tab, as the tab builds it, made at the first look.
SessionListView &conversationList()
{
    static std::unique_ptr<SessionListView> list;
    if (!list) {
        list = std::make_unique<SessionListView>();
        // Gone with the event loop, before the application object.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { list.reset(); });
        list->setSessionModel(new SessionFilterModel(SessionVm::instance(), list.get()));
        list->resize(400, 700);
        list->show();
    }
    return *list;
}

DRIVER_COMMAND("conversationAvatar", [](Json command, DriverContext &) -> QCoro::Task<Json> {
    SessionListView &list = conversationList();
    const QString chat = text(command, "chat");
    QString key;
    for (const SessionEntity &s : SessionVm::instance().sessionList()) {
        if (s.id.value_or(QString()) == chat)
            key = s.cacheKey();
    }
    const int row = key.isEmpty() ? -1 : list.sessionModel()->rowOfKey(key);
    if (row < 0)
        co_return Json{{"found", false}};
    const QModelIndex index = list.sessionModel()->index(row, 0);
    list.scrollTo(index);
    const QRect avatar = list.rowDelegate()->layoutInView(&list, index).rect(QStringLiteral("avatar"));
    const QImage painted = list.viewport()->grab().toImage();
    const QPoint centre = avatar.center() * painted.devicePixelRatio();
    if (avatar.isEmpty() || !painted.rect().contains(centre))
        co_return Json{{"found", false}};
    co_return Json{{"found", true}, {"rgb", painted.pixelColor(centre).name().toStdString()}};
});

Json noticePage(GroupNotice *page)
{
    if (!page || !page->content())
        return Json{{"shown", false}};
    return Json{{"shown", page->content()->isVisibleTo(page)},
                {"editor", page->editorName()->text().toStdString()},
                {"editorUid", page->editorUid().toStdString()},
                {"time", page->timeLabel()->text().toStdString()},
                {"text", page->noticeText()->text().toStdString()}};
}

Json editInfoPage(EditGroupInfo *page)
{
    auto full = [](QLabel *label) {
        if (auto *elided = dynamic_cast<chat_info_rows::ElidedLabel *>(label))
            return elided->fullText().toStdString();
        return label ? label->text().toStdString() : std::string();
    };
    return Json{{"name", full(page->nameValue())},
                {"desc", full(page->descValue())},
                {"avatarUrl", page->avatarUrl().toStdString()}};
}

DRIVER_COMMAND([](Json &state, const QString &, DriverContext &c) {
    Json titles = Json::array();
    Json notice;
    Json editInfo;
    for (QWidget *w : c.pages().widgets()) {
        if (auto *chat = qobject_cast<ChatGroup *>(w))
            titles.push_back(chat->navBar()->titleLabel()->text().toStdString());
        if (auto *page = qobject_cast<GroupNotice *>(w))
            notice = noticePage(page);
        if (auto *page = qobject_cast<EditGroupInfo *>(w))
            editInfo = editInfoPage(page);
    }
    Json cached = Json::array();
    for (const QString &gid : GroupVm::instance().groupMap().keys())
        cached.push_back(gid.toStdString());
    state["groupPages"] =
        Json{{"chatTitles", titles}, {"notice", notice}, {"editInfo", editInfo}, {"cached", cached}};
});

} // namespace driver_group_info_commands
