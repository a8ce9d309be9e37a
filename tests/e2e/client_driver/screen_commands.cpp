// The driver's commands over real pages, as a user meets them: a chat screen opened on the driver's
// navigator, what the topmost page or dialog shows, clicking its buttons and typing into its fields.
//
//   {"cmd":"openScreen","chat","chatType","name"}  pushes the chat screen (Chat, or ChatGroup for chat type
//                                                  2) of that conversation
//   {"cmd":"screen"}                               -> {"pages":[class names, bottom to top], "top": the
//                                                  class of the top entry (a page or a dialog), "texts":
//                                                  its visible label and button texts}
//   {"cmd":"click","label"}                        clicks the visible enabled button with that text on the
//                                                  top entry
//   {"cmd":"type","text","placeholder"}            sets the text of the top entry's visible field (the one
//                                                  with that placeholder when given, else the first)
//   {"cmd":"back"}                                 pops the top entry -> {"popped"}

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVariant>

#include "app/views/chat/chat.h"
#include "app/views/chat/chat_group.h"
#include "app/views/message/session_entity.h"
#include "tests/e2e/client_driver/driver_commands.h"

namespace driver_screen_commands {

using namespace driver_commands;

QWidget *topEntry(DriverContext &c)
{
    QWidget *top = c.pages().topWidget();
    if (!top)
        throw std::runtime_error("nothing is open");
    return top;
}

DRIVER_COMMAND("openScreen", [](Json command, DriverContext &c) -> QCoro::Task<Json> {
    SessionEntity s;
    s.chatType = integer(command, "chatType");
    s.id = text(command, "chat");
    if (!text(command, "name").isEmpty())
        s.nickName = text(command, "name");
    QWidget *screen = s.chatType == 2 ? static_cast<QWidget *>(new ChatGroup(QVariant::fromValue(s)))
                                      : static_cast<QWidget *>(new Chat(QVariant::fromValue(s)));
    c.pages().pushPage(screen, Navigator::Transition::none);
    co_return Json::object();
});

DRIVER_COMMAND("screen", [](Json, DriverContext &c) -> QCoro::Task<Json> {
    Json pages = Json::array();
    for (QWidget *w : c.pages().widgets())
        pages.push_back(w->metaObject()->className());
    Json texts = Json::array();
    QWidget *top = c.pages().topWidget();
    for (const QString &t : visibleTexts(top))
        texts.push_back(t.toStdString());
    co_return Json{{"pages", pages}, {"top", top ? top->metaObject()->className() : ""}, {"texts", texts}};
});

DRIVER_COMMAND("click", [](Json command, DriverContext &c) -> QCoro::Task<Json> {
    click(topEntry(c), text(command, "label"));
    co_return Json::object();
});

DRIVER_COMMAND("type", [](Json command, DriverContext &c) -> QCoro::Task<Json> {
    QWidget *top = topEntry(c);
    const QString placeholder = text(command, "placeholder");
    const QString value = text(command, "text");
    auto fits = [&](QWidget *w, const QString &shownPlaceholder) {
        return w->isVisibleTo(top) && w->isEnabled() &&
               (placeholder.isEmpty() || shownPlaceholder == placeholder);
    };
    for (QWidget *w : top->findChildren<QWidget *>()) {
        if (auto *line = qobject_cast<QLineEdit *>(w); line && fits(w, line->placeholderText())) {
            line->setText(value);
            co_return Json::object();
        }
        if (auto *edit = qobject_cast<QTextEdit *>(w); edit && fits(w, edit->placeholderText())) {
            edit->setPlainText(value);
            co_return Json::object();
        }
        if (auto *plain = qobject_cast<QPlainTextEdit *>(w); plain && fits(w, plain->placeholderText())) {
            plain->setPlainText(value);
            co_return Json::object();
        }
    }
    throw std::runtime_error("no visible field to type into on " +
                             std::string(top->metaObject()->className()));
});

DRIVER_COMMAND("back", [](Json, DriverContext &c) -> QCoro::Task<Json> {
    co_return Json{{"popped", c.pages().pop()}};
});

} // namespace driver_screen_commands
