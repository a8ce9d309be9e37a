#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>

#include <qcoro/qcorotask.h>

#include "app/utils/json_util.h"

#include "app/router/navigator.h"

class QAbstractButton;
class QPoint;
class QWidget;

namespace notice_test {
class PlatformFakes;
}

// What the driver lends to the commands kept in files of their own (one file per area of the client).
class DriverContext {
public:
    virtual ~DriverContext() = default;
    // The root navigator the page commands open their pages on (made at its first use, 480 x 760).
    virtual Navigator &pages() = 0;
    // The widget toasts and dialogs without a page go up on.
    virtual QWidget &toastHost() = 0;
    // The fake notification and playback services (unless "platform" chose the real ones).
    virtual notice_test::PlatformFakes &fakes() = 0;
    // Every toast shown so far, in order.
    virtual QStringList toasts() const = 0;
};

// A command answers the fields of its reply ("ok" and "id" are added); it throws std::runtime_error to
// refuse (the reply then carries "ok": false and the error).
using DriverCommand = std::function<QCoro::Task<Json>(Json command, DriverContext &context)>;
// Adds fields to the answer of "state" (`chat` is the state command's chat).
using DriverStateField = std::function<void(Json &state, const QString &chat, DriverContext &context)>;

namespace driver_commands {

// Registered at static initialisation by the command files (see DRIVER_COMMAND below).
void add(const std::string &name, DriverCommand command);
void addStateFields(DriverStateField fields);

const DriverCommand *find(const std::string &name);
void fillState(Json &state, const QString &chat, DriverContext &context);

struct Registration {
    Registration(const std::string &name, DriverCommand command) { add(name, std::move(command)); }
    explicit Registration(DriverStateField fields) { addStateFields(std::move(fields)); }
};

// Reading a command's fields.
QString text(const Json &command, const char *key);
std::int64_t integer(const Json &command, const char *key, std::int64_t fallback = 0);
bool flag(const Json &command, const char *key, bool fallback = false);

// The topmost page of the navigator, cast; throws (a refused command) when it is not of that class.
template <class Page> Page *top(DriverContext &context)
{
    auto *page = qobject_cast<Page *>(context.pages().topPage());
    if (!page)
        throw std::runtime_error(std::string("the top page is not a ") + Page::staticMetaObject.className());
    return page;
}

// The lowest page of that class in the navigator, null for none.
template <class Page> Page *pageOfClass(DriverContext &context)
{
    for (QWidget *w : context.pages().widgets()) {
        if (auto *page = qobject_cast<Page *>(w))
            return page;
    }
    return nullptr;
}

// The same; throws (a refused command naming `what`) when there is none.
template <class Page> Page &requirePage(DriverContext &context, const char *what)
{
    Page *page = pageOfClass<Page>(context);
    if (!page)
        throw std::runtime_error(std::string(what) + " is not open");
    return *page;
}

// The top entry of the window's navigator (a page, sheet or dialog), cast; throws (a refused command naming
// `what`) when it is not of that class.
template <class Entry> Entry &onTop(const char *what)
{
    Navigator *window = Navigator::root();
    auto *entry = window ? qobject_cast<Entry *>(window->topWidget()) : nullptr;
    if (!entry)
        throw std::runtime_error(std::string(what) + " is not open");
    return *entry;
}

// Widgets as a user finds them on screen: the visible button (a QAbstractButton) below `root` whose text
// is `label`; throws when there is none.
QAbstractButton *button(QWidget *root, const QString &label);
// The texts of the visible labels and buttons below `root`, in widget order.
QStringList visibleTexts(QWidget *root);
// Clicks the visible button with that text below `root`, as a mouse click does.
void click(QWidget *root, const QString &label);

// A left press and release at `at` of `target` (viewport or widget coordinates), as a mouse click sends them.
void clickPoint(QWidget *target, const QPoint &at);
// Completes with true once `holds` does, checking every 20 ms for up to `boundMs` (10 s); false when it never
// did. A command that refuses with what was missing polls for less than the test waits for an answer.
QCoro::Task<bool> pollUntil(std::function<bool()> holds, int boundMs = 10000);

// A room admin's choice on the moderation sheet a chat line's tap opened, the same in meeting and live rooms
// (the sheet's buttons named `muteButton` and `kickButton`): with `choice` "kick" the confirmation that
// follows is confirmed or cancelled as `confirm` says, with any other the ban picker that follows takes its
// row `ban`. The next step waits `followDelay` on the UI clock; throws when a step is not on top.
QCoro::Task<void> finishLineModeration(QString choice, int ban, bool confirm, QString muteButton,
                                       QString kickButton, std::chrono::milliseconds followDelay);

} // namespace driver_commands

#define DRIVER_CONCAT_INNER(a, b) a##b
#define DRIVER_CONCAT(a, b) DRIVER_CONCAT_INNER(a, b)
// Registers a command or a state field provider of a command file:
//   DRIVER_COMMAND("createGroup", [](Json command, DriverContext &c) -> QCoro::Task<Json> { ... });
#define DRIVER_COMMAND(...)                                                                                  \
    static const driver_commands::Registration DRIVER_CONCAT(driverRegistration_, __COUNTER__)(__VA_ARGS__)
