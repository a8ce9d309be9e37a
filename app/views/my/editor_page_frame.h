#pragma once

#include <QString>

#include <functional>

#include <qcoro/qcorotask.h>

class BaseResponse;
class FNavBar;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

// The frame shared by the one-field editors of the own profile: the scaffold background, an app bar titled
// `title` with a "保存" action in the accent colour (the theme's primary is white on the light bar), and the
// page's column below it.
struct EditorPageFrame {
    QVBoxLayout *page = nullptr;
    FNavBar *navBar = nullptr;
    QPushButton *save = nullptr;
};

EditorPageFrame buildEditorPageFrame(QWidget *pageWidget, const QString &title,
                                     const QString &saveObjectName);

// The grey "typed/limit" counter under an editor's field, aligned right.
QLabel *buildEditorCounter(const QString &objectName, QWidget *parent);

// The editor's "保存": nothing while `*saving`; an empty `value` only shows `emptyTip`; else `update(value)`
// runs and the page closes once the service took it (a refused save leaves it open to try again).
QCoro::Task<void> saveEditor(QWidget *page, bool *saving, QString value, QString emptyTip,
                             std::function<QCoro::Task<BaseResponse>(QString)> update);
