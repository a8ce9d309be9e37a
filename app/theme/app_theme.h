#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

// One of the app's two themes: the colours the screens read, plus the palette and style sheet
// applied to the widget tree.
struct AppTheme {
    bool dark = false;
    QColor canvas;
    QColor primary;
    QColor scaffoldBackground;
    QColor card;
    QColor appBarBackground;
    QColor appBarForeground;
    QColor bottomNavigationBackground;
    QColor popupMenuBackground;
    QColor popupMenuText;
    QColor cursor;
    QColor textSelection;
    QColor divider;
    QColor onSurface; // ordinary text

    QPalette palette() const;
    // Rules for the few widget kinds whose look the palette does not reach (menus, dividers).
    QString styleSheet() const;
};
