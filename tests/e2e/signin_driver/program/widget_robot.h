#pragma once

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <QJsonArray>
#include <QJsonObject>

class QWidget;

// A robot user of the running program: it sees only the widget tree (what is on screen, its class and
// object names, its texts) and acts only by mouse clicks and key presses. It knows nothing of the app's
// code beyond that.
//
// Commands are JSON objects with "cmd":
//   state                     what is shown: windows (with their size), pages, class names, object names,
//                             texts, input fields
//   type    target, text      clicks into a line edit (by objectName, placeholder or accessible name),
//                             empties it and types the text key by key; into a multi-line field (by
//                             objectName) it types at the end of what is there
//   click   target            clicks the middle of a button (by objectName or text), else of any widget with
//                             that objectName, else of a label with that text
//   watch   classes           from now on notes when widgets of these classes are shown or hidden
//   events                    the notes so far, each with the system's monotonic time in ms
//   quit                      ends the program as closing its window does
//   resize, rows, clickRow, shot, glyphs: see robot_views.h
// Every answer has "ok"; a failed command has "error".
// Every widget on screen, top-level windows first, each window's widgets in tree order.
QList<QWidget *> visibleWidgets();

class WidgetRobot : public QObject {
public:
    explicit WidgetRobot(QObject *parent = nullptr);

    QJsonObject run(const QJsonObject &command);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QJsonObject state() const;
    QJsonObject type(const QString &target, const QString &text);
    QJsonObject click(const QString &target);

    QSet<QString> m_watched;
    QJsonArray m_events;
};
