/*
 * Carries out one JSON command at a time on the running program's widgets, either by sending mouse
 * and key events or by describing what is visible. run() picks the action by name; clicking and
 * typing collect candidates from visibleWidgets(), let reachable() scroll them into view and test
 * what a click would hit, and finish through clickMiddle(). Apart from that path, an event filter
 * on the application adds show and hide notes to m_events for the class names in m_watched, so a
 * class has to be watched before the moment a test wants to see.
 */
#include "tests/e2e/signin_driver/program/widget_robot.h"

#include "tests/e2e/signin_driver/program/robot_views.h"
#include "tests/support/person_typing.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <QtTest/QTest>

namespace {

// Reads the name from the meta-object, so it is the run-time class, and a subclass without
// Q_OBJECT goes by the name of its nearest base that has one.
QString className(const QObject *object)
{
    return QString::fromLatin1(object->metaObject()->className());
}

} // namespace

QList<QWidget *> visibleWidgets()
{
    QList<QWidget *> out;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        // Children of a hidden window are not visible either, so the whole tree can be skipped.
        if (!top->isVisible())
            continue;
        out.append(top);
        // The search goes through all depths and also finds dialogs whose parent is in this
        // window. Such a dialog is a top-level widget too, so callers must not expect each widget
        // just once.
        for (QWidget *child : top->findChildren<QWidget *>()) {
            if (child->isVisible())
                out.append(child);
        }
    }
    return out;
}

namespace {

// Reduces a label's markup to the words on screen, so that a test can name them: "<b>Next</b>"
// becomes "Next". Text that does not look like markup is returned untouched, which keeps its
// spaces and line breaks.
QString plainText(const QString &text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

// Drops the marks of keyboard shortcuts: "&Next" becomes "Next". Every ampersand goes, so "Save &&
// Close" has to be named with two spaces between the words.
QString buttonText(const QAbstractButton *button)
{
    QString text = button->text();
    text.remove(QLatin1Char('&'));
    return text;
}

QJsonObject describe(const QWidget *widget)
{
    return QJsonObject{{QStringLiteral("class"), className(widget)},
                       {QStringLiteral("object"), widget->objectName()}};
}

// A widget counts as inside itself, because the walk starts at the widget and not at its parent. A
// null widget is inside nothing.
bool isInside(const QWidget *widget, const QWidget *ancestor)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (w == ancestor)
            return true;
    }
    return false;
}

// The widget a click at the middle of `widget` reaches, in its window.
QWidget *widgetUnderMiddle(QWidget *widget, QPoint *posInWindow)
{
    QWidget *window = widget->window();
    *posInWindow = widget->mapTo(window, widget->rect().center());
    // childAt() gives null where no child lies under the point; the click then lands on the window
    // itself, so the result is never null.
    QWidget *hit = window->childAt(*posInWindow);
    return hit ? hit : window;
}

// The system's monotonic clock in ms (the same in every process, so a test can compare its own times).
double monotonicMs()
{
    // start() stamps the timer with the clock's present value and msecsSinceReference() returns
    // that stamp. elapsed() would be about zero here.
    QElapsedTimer timer;
    timer.start();
    return double(timer.msecsSinceReference());
}

QJsonObject failure(const QString &error)
{
    return QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), error}};
}

// Scrolls every scroll area around the widget so that it is in view, as a person would before clicking.
void scrollIntoView(QWidget *widget)
{
    // Goes from the innermost scroll area outwards, so nested areas each bring the widget into
    // their own view. The check against area->widget() leaves out an area's scroll bars and other
    // parts that are not in its scrolled content, which ensureWidgetVisible() cannot handle.
    for (QWidget *w = widget->parentWidget(); w; w = w->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(w);
            area && area->widget() && isInside(widget, area->widget()))
            area->ensureWidgetVisible(widget);
    }
}

// Among the candidates, the first one a click would really reach (not covered by a dialog or overlay).
QWidget *reachable(const QList<QWidget *> &candidates, QString *coveredBy = nullptr)
{
    // Scrolling has to come before the hit test, because it moves the candidate and with it the
    // point that is tested. An empty list gives null and leaves coveredBy empty.
    for (QWidget *candidate : candidates) {
        scrollIntoView(candidate);
        QPoint pos;
        QWidget *hit = widgetUnderMiddle(candidate, &pos);
        // A hit on a child of the candidate counts as well, such as a label lying on a button.
        if (isInside(hit, candidate))
            return candidate;
        // Only the first obstacle is kept, as later candidates find the string filled. A 200x40
        // candidate at the top left of an 800x600 window gives a text ending in " at 99,19 of
        // 800x600".
        if (coveredBy && coveredBy->isEmpty())
            *coveredBy = className(hit) + QLatin1Char('/') + hit->objectName() +
                         QStringLiteral(" at %1,%2 of %3x%4")
                             .arg(pos.x())
                             .arg(pos.y())
                             .arg(candidate->window()->width())
                             .arg(candidate->window()->height());
    }
    return nullptr;
}

// The click goes to the native window and not to the widget, so Qt chooses the receiver as it does
// for a real mouse. The answer therefore names both the widget that was meant and the one found
// under the point before the click.
QJsonObject clickMiddle(QWidget *widget)
{
    QPoint pos;
    QWidget *hit = widgetUnderMiddle(widget, &pos);
    QWindow *window = widget->window()->windowHandle();
    if (!window)
        return failure(QStringLiteral("the widget's window has no native window"));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, pos);
    return QJsonObject{{QStringLiteral("ok"), true},
                       {QStringLiteral("clicked"), describe(widget)},
                       {QStringLiteral("hit"), describe(hit)}};
}

} // namespace

WidgetRobot::WidgetRobot(QObject *parent) : QObject(parent)
{
    // On the application object the filter sees the events of all objects in the main thread, so
    // the QApplication must exist before the robot does.
    qApp->installEventFilter(this);
}

QJsonObject WidgetRobot::run(const QJsonObject &command)
{
    // A missing or non-string "cmd" reads as empty and ends in the unknown command answer. Missing
    // arguments likewise become empty strings or 0.
    const QString cmd = command.value(QStringLiteral("cmd")).toString();
    if (cmd == QLatin1String("state"))
        return state();
    if (cmd == QLatin1String("type"))
        return type(command.value(QStringLiteral("target")).toString(),
                    command.value(QStringLiteral("text")).toString());
    if (cmd == QLatin1String("click"))
        return click(command.value(QStringLiteral("target")).toString());
    // Names add up over several watch commands, and a repeated name changes nothing because
    // m_watched is a set.
    if (cmd == QLatin1String("watch")) {
        for (const QJsonValue &name : command.value(QStringLiteral("classes")).toArray())
            m_watched.insert(name.toString());
        return QJsonObject{{QStringLiteral("ok"), true}};
    }
    // The notes are not cleared by reading, so each answer repeats the earlier ones and a test has
    // to compare times or positions.
    if (cmd == QLatin1String("events"))
        return QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("events"), m_events}};
    if (cmd == QLatin1String("resize"))
        return robot_views::resize(command.value(QStringLiteral("width")).toInt(),
                                   command.value(QStringLiteral("height")).toInt());
    if (cmd == QLatin1String("rows"))
        return robot_views::rows();
    // "x" is passed on only when the command has it, so that x = 0 stays different from no x at
    // all.
    if (cmd == QLatin1String("clickRow"))
        return robot_views::clickRow(command.value(QStringLiteral("text")).toString(),
                                     command.contains(QStringLiteral("x"))
                                         ? std::optional<int>(command.value(QStringLiteral("x")).toInt())
                                         : std::nullopt);
    if (cmd == QLatin1String("contextRow"))
        return robot_views::contextRow(command.value(QStringLiteral("text")).toString());
    if (cmd == QLatin1String("clickMenuItem"))
        return robot_views::clickMenuItem(command.value(QStringLiteral("title")).toString());
    if (cmd == QLatin1String("shot"))
        return robot_views::shot(command.value(QStringLiteral("path")).toString());
    if (cmd == QLatin1String("glyphs"))
        return robot_views::glyphs();
    if (cmd == QLatin1String("answerMemberPicker"))
        return robot_views::answerMemberPicker(command.value(QStringLiteral("members")).toArray());
    if (cmd == QLatin1String("quit")) {
        // The quit waits for the next turn of the event loop, so run() can return its answer
        // first. A direct call would ask for the end before the caller has that answer.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        return QJsonObject{{QStringLiteral("ok"), true}};
    }
    return failure(QStringLiteral("unknown command: ") + cmd);
}

bool WidgetRobot::eventFilter(QObject *watched, QEvent *event)
{
    // This runs for every event in the program, so the cheap type test comes first and a class
    // name is built only when something is watched. isWidgetType() is also what makes the cast
    // below valid.
    if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && watched->isWidgetType() &&
        !m_watched.isEmpty() && m_watched.contains(className(watched))) {
        QJsonObject note = describe(static_cast<QWidget *>(watched));
        note.insert(QStringLiteral("event"),
                    event->type() == QEvent::Show ? QStringLiteral("show") : QStringLiteral("hide"));
        note.insert(QStringLiteral("t"), monotonicMs());
        m_events.append(note);
    }
    // False lets the event travel on, so watching does not change how the program behaves.
    return false;
}

QJsonObject WidgetRobot::state() const
{
    QJsonArray windows, pages, classes, objects, texts, fields;
    QSet<QString> seenClasses;
    for (QWidget *widget : visibleWidgets()) {
        const QString name = className(widget);
        if (widget->isWindow()) {
            QJsonObject window = describe(widget);
            window.insert(QStringLiteral("title"), widget->windowTitle());
            window.insert(QStringLiteral("width"), widget->width());
            window.insert(QStringLiteral("height"), widget->height());
            windows.append(window);
        }
        // Pages are what a navigator shows: its visible children.
        if (widget->parentWidget() && className(widget->parentWidget()) == QLatin1String("Navigator"))
            pages.append(describe(widget));
        // The app's own classes; Qt's are only building blocks.
        if (!name.startsWith(QLatin1Char('Q')) && !seenClasses.contains(name)) {
            // Each class is listed once, in the order first seen, while object names and texts may
            // repeat.
            seenClasses.insert(name);
            classes.append(name);
        }
        // Names beginning with "qt_" are those Qt gives to its own inner widgets.
        if (!widget->objectName().isEmpty() && !widget->objectName().startsWith(QLatin1String("qt_")))
            objects.append(widget->objectName());
        if (auto *label = qobject_cast<QLabel *>(widget)) {
            if (!label->text().isEmpty())
                texts.append(plainText(label->text()));
        } else if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
            if (!button->text().isEmpty())
                texts.append(buttonText(button));
        } else if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
            QJsonObject field = describe(edit);
            field.insert(QStringLiteral("placeholder"), edit->placeholderText());
            field.insert(QStringLiteral("accessible"), edit->accessibleName());
            // Any mode but Normal counts as hidden, NoEcho and PasswordEchoOnEdit included. The
            // answer then has no "text" key, which keeps a hidden field apart from an empty one.
            const bool hidden = edit->echoMode() != QLineEdit::Normal;
            field.insert(QStringLiteral("echo"),
                         hidden ? QStringLiteral("hidden") : QStringLiteral("normal"));
            // What a person sees: the dots of a hidden field are not its text.
            if (!hidden)
                field.insert(QStringLiteral("text"), edit->text());
            fields.append(field);
        }
    }
    return QJsonObject{{QStringLiteral("ok"), true},         {QStringLiteral("windows"), windows},
                       {QStringLiteral("pages"), pages},     {QStringLiteral("classes"), classes},
                       {QStringLiteral("objects"), objects}, {QStringLiteral("texts"), texts},
                       {QStringLiteral("fields"), fields}};
}

QJsonObject WidgetRobot::type(const QString &target, const QString &text)
{
    // A multi-line field is found by its object name; the text is typed at its end.
    for (QWidget *widget : visibleWidgets()) {
        // Multi-line fields come first, so one with this object name wins over any line edit that
        // matches. If it is covered the command fails and no other field is tried.
        auto *area = qobject_cast<QTextEdit *>(widget);
        if (!area || area->objectName() != target)
            continue;
        if (!reachable({area}))
            return failure(QStringLiteral("input field covered: ") + target);
        clickMiddle(area);
        // The click has put the cursor where the mouse was, so it must be moved after the click or
        // the text would land in the middle of what is there.
        area->moveCursor(QTextCursor::End);
        person_typing::type(area, text);
        return QJsonObject{{QStringLiteral("ok"), true},
                           {QStringLiteral("field"), describe(area)},
                           {QStringLiteral("text"), area->toPlainText()}};
    }
    // Each line edit goes into one list only, that of its strongest match: object name, then
    // placeholder, then accessible name.
    QList<QLineEdit *> byName, byPlaceholder, byAccessible;
    for (QWidget *widget : visibleWidgets()) {
        auto *edit = qobject_cast<QLineEdit *>(widget);
        if (!edit)
            continue;
        if (edit->objectName() == target)
            byName.append(edit);
        else if (edit->placeholderText() == target)
            byPlaceholder.append(edit);
        else if (edit->accessibleName() == target)
            byAccessible.append(edit);
    }
    // Only the strongest list with an entry is used. If one field is named "email" and another has
    // the placeholder "email", the second is not tried even when the first is covered.
    const QList<QLineEdit *> &found = !byName.isEmpty()          ? byName
                                      : !byPlaceholder.isEmpty() ? byPlaceholder
                                                                 : byAccessible;
    QList<QWidget *> candidates(found.begin(), found.end());
    QString coveredBy;
    QWidget *widget = reachable(candidates, &coveredBy);
    if (!widget)
        return failure(candidates.isEmpty() ? QStringLiteral("no input field ") + target
                                            : QStringLiteral("input field covered: ") + target +
                                                  QStringLiteral(" by ") + coveredBy);
    // The cast holds because every candidate came from a list of line edits.
    auto *edit = static_cast<QLineEdit *>(widget);
    clickMiddle(edit);
    // Select all and Backspace empty the field as a person would, so the field's own edit signals
    // fire. With an empty text the command just clears it.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
    QJsonObject answer{{QStringLiteral("ok"), true}, {QStringLiteral("field"), describe(edit)}};
    // The answer gives what the field holds now, which a length limit or validator can make differ
    // from the text sent. A hidden field's content is left out, as in state().
    if (edit->echoMode() == QLineEdit::Normal)
        answer.insert(QStringLiteral("text"), edit->text());
    return answer;
}

QJsonObject WidgetRobot::click(const QString &target)
{
    QList<QWidget *> buttonsByName, buttonsByText, byName, labels;
    for (QWidget *widget : visibleWidgets()) {
        // A button is matched by name or text here and never reaches the later branches, so byName
        // holds only widgets that are not buttons.
        if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
            if (button->objectName() == target)
                buttonsByName.append(button);
            else if (buttonText(button) == target)
                buttonsByText.append(button);
        } else if (widget->objectName() == target) {
            byName.append(widget);
        } else if (auto *label = qobject_cast<QLabel *>(widget)) {
            if (plainText(label->text()) == target)
                labels.append(label);
        }
    }
    // The first list with an entry decides. When all its widgets are covered the command fails
    // instead of falling back to a weaker match, so a test does not click a label in place of a
    // blocked button.
    for (const QList<QWidget *> *candidates : {&buttonsByName, &buttonsByText, &byName, &labels}) {
        if (candidates->isEmpty())
            continue;
        if (QWidget *widget = reachable(*candidates))
            return clickMiddle(widget);
        return failure(QStringLiteral("covered: ") + target);
    }
    return failure(QStringLiteral("nothing to click: ") + target);
}
