#pragma once

class FNavBar;
class QPushButton;
class QString;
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
