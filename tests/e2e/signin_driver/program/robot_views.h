#pragma once

#include <optional>

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// What the robot user does with lists and pictures (see WidgetRobot for the other commands):
//   resize    width, height   resizes the main window
//   rows                      the texts of the rows shown by every visible list, per list object name
//   clickRow  text [x]        clicks the middle of the first shown row whose text contains `text` (at `x`
//                             from the row's left edge when given, on the row's middle line)
//   contextRow text           right-clicks along the middle of the first shown row whose text contains `text`
//                             until a popup menu opens (a message's bubble is somewhere on that line)
//   clickMenuItem title       clicks the cell of the open popup menu with that title
//   shot      path            saves the main window as the screen shows it (PNG)
//   glyphs                    checks every text on screen: characters no font has a glyph for, and emoji
//                             that do not come out in colour
//   answerMemberPicker members  answers the open group member picker as a person does: clicks the row of
//                             each member ([{uid, nickname}], by the name the row shows), then "完成"
namespace robot_views {
QJsonObject resize(int width, int height);
QJsonObject rows();
QJsonObject clickRow(const QString &text, std::optional<int> x = std::nullopt);
QJsonObject contextRow(const QString &text);
QJsonObject clickMenuItem(const QString &title);
QJsonObject shot(const QString &path);
QJsonObject glyphs();
QJsonObject answerMemberPicker(const QJsonArray &members);
} // namespace robot_views
