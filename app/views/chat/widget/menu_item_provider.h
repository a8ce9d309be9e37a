#pragma once

#include <QIcon>
#include <QString>

// One entry of a message's long-press menu: its picture, its title and the action it stands for.
struct MenuItemProvider {
    QIcon image;
    QString title;
    int action = 0;
};
