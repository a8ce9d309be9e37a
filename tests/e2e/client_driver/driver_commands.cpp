/*
 * Keeps the registry of command handlers by name, the list of callbacks that add fields to a state
 * answer, and the helpers that handlers share. Handlers enter through add() and are looked up with
 * find(). The helpers read a command's JSON, press widgets by label or position, and poll while
 * the event loop runs. A button that cannot be found throws, whereas a missing or mistyped JSON
 * value quietly becomes a default.
 */
#include "tests/e2e/client_driver/driver_commands.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QWidget>

#include <QCoro/QCoroTimer>

#include <map>
#include <vector>

#include "app/components/bottom_picker_sheet.h"
#include "app/components/choice_sheet.h"
#include "app/components/confirm_dialog.h"
#include "app/utils/ui_clock.h"

namespace driver_commands {

namespace {

// Built on the first call, so add() works from another file's static initialiser whatever the
// order.
std::map<std::string, DriverCommand> &commands()
{
    static std::map<std::string, DriverCommand> all;
    return all;
}

std::vector<DriverStateField> &stateFields()
{
    static std::vector<DriverStateField> all;
    return all;
}

bool shown(const QWidget *w, const QWidget *root)
{
    return w->isVisibleTo(root) || (w == root && root->isVisible());
}

} // namespace

void add(const std::string &name, DriverCommand command)
{
    // emplace() does not replace an earlier handler; a repeated name ends the program here.
    if (!commands().emplace(name, std::move(command)).second)
        qFatal("driver command registered twice: %s", name.c_str());
}

void addStateFields(DriverStateField fields)
{
    stateFields().push_back(std::move(fields));
}

// The pointer stays valid as more commands are added, since std::map does not move its elements.
const DriverCommand *find(const std::string &name)
{
    const auto it = commands().find(name);
    return it == commands().end() ? nullptr : &it->second;
}

void fillState(Json &state, const QString &chat, DriverContext &context)
{
    for (const DriverStateField &fields : stateFields())
        fields(state, chat, context);
}

QString text(const Json &command, const char *key)
{
    const auto it = command.find(key);
    return it != command.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                                  : QString();
}

// Only a JSON integer counts: with a fallback of 1100, 900 gives 900, while 900.5 or "900" gives
// 1100.
std::int64_t integer(const Json &command, const char *key, std::int64_t fallback)
{
    const auto it = command.find(key);
    return it != command.end() && it->is_number_integer() ? it->get<std::int64_t>() : fallback;
}

bool flag(const Json &command, const char *key, bool fallback)
{
    const auto it = command.find(key);
    return it != command.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

// Takes the first match in findChildren() order, passing over hidden or disabled buttons with the
// same label.
QAbstractButton *button(QWidget *root, const QString &label)
{
    if (!root)
        throw std::runtime_error("no page to look on");
    for (QAbstractButton *b : root->findChildren<QAbstractButton *>()) {
        if (b->text() == label && shown(b, root) && b->isEnabled())
            return b;
    }
    throw std::runtime_error("no enabled button \"" + label.toStdString() + "\" on " +
                             root->metaObject()->className());
}

QStringList visibleTexts(QWidget *root)
{
    QStringList out;
    if (!root)
        return out;
    for (QWidget *w : root->findChildren<QWidget *>()) {
        if (!shown(w, root))
            continue;
        if (auto *label = qobject_cast<QLabel *>(w); label && !label->text().isEmpty())
            out << label->text();
        else if (auto *b = qobject_cast<QAbstractButton *>(w); b && !b->text().isEmpty())
            out << b->text();
    }
    return out;
}

void click(QWidget *root, const QString &label)
{
    button(root, label)->click();
}

// The events go to `target` itself with no hit test, so a child lying at that point is not picked.
void clickPoint(QWidget *target, const QPoint &at)
{
    const QPointF local(at);
    const QPointF global(target->mapToGlobal(local));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

QCoro::Task<bool> pollUntil(std::function<bool()> holds, int boundMs)
{
    // Whole steps only: a bound of 50 gives two sleeps and three checks, and one below 20 gives a
    // single check.
    for (int i = 0; i < boundMs / 20; ++i) {
        if (holds())
            co_return true;
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    }
    co_return holds();
}

// Any choice but "kick" takes the mute path, where `ban` is the picker's index and `confirm` is
// not read. The strings are passed by value so that they outlast the suspension.
QCoro::Task<void> finishLineModeration(QString choice, int ban, bool confirm, QString muteButton,
                                       QString kickButton, std::chrono::milliseconds followDelay)
{
    auto &sheet = onTop<ChoiceSheet>("the moderation sheet");
    const bool kick = choice == QLatin1String("kick");
    auto *chosen = sheet.findChild<QPushButton *>(kick ? kickButton : muteButton);
    if (!chosen)
        throw std::runtime_error("the moderation sheet has no such row");
    chosen->click();
    // The follow-up comes after a delay, so the 50 ms margin lets it reach the top before onTop
    // looks.
    co_await ui_clock::sleep(followDelay + std::chrono::milliseconds(50));
    if (kick) {
        auto &dialog = onTop<ConfirmDialog>("the kick confirmation");
        (confirm ? dialog.confirmButton() : dialog.cancelButton())->click();
    } else {
        auto &picker = onTop<BottomPickerSheet>("the ban picker");
        picker.setCurrentIndex(ban);
        picker.confirmButton()->click();
    }
}

} // namespace driver_commands
