#pragma once

#include <QString>

class QWidget;

// Picks the light or the dark variant of a built-in picture for the app's theme mode.
class ThemeSwitcherImage {
public:
    static QString getThemeImagePath(QWidget *context, const QString &lightPath, const QString &darkPath);
};
