/*
 * Translates a theme's named colours into Qt's two styling channels, a palette and a style sheet.
 * Both are built afresh from the current fields on each call, so a changed theme must be applied
 * again.
 */
#include "app/theme/app_theme.h"

QPalette AppTheme::palette() const
{
    QPalette p;
    // Without a colour group, setColor() covers active, inactive and disabled alike, so disabled
    // text is not dimmed by this palette.
    p.setColor(QPalette::Window, scaffoldBackground);
    p.setColor(QPalette::WindowText, onSurface);
    p.setColor(QPalette::Base, card);
    p.setColor(QPalette::AlternateBase, scaffoldBackground);
    p.setColor(QPalette::Text, onSurface);
    p.setColor(QPalette::Button, card);
    p.setColor(QPalette::ButtonText, onSurface);
    p.setColor(QPalette::Highlight, textSelection);
    p.setColor(QPalette::HighlightedText, onSurface);
    p.setColor(QPalette::ToolTipBase, popupMenuBackground);
    p.setColor(QPalette::ToolTipText, popupMenuText);
    p.setColor(QPalette::PlaceholderText, dark ? QColor(0x77, 0x77, 0x77) : QColor(0x99, 0x99, 0x99));
    p.setColor(QPalette::Link, cursor);
    p.setColor(QPalette::Mid, divider);
    p.setColor(QPalette::Dark, divider);
    return p;
}

QString AppTheme::styleSheet() const
{
    // Writes colours as #rrggbb, which drops any alpha. Frame shapes 4 and 5 in the sheet are
    // QFrame's horizontal and vertical lines.
    const auto hex = [](const QColor &c) { return c.name(QColor::HexRgb); };
    return QStringLiteral("QMenu { background: %1; color: %2; border: none; font-weight: 400; }"
                          "QMenu::item:selected { background: %3; }"
                          "QFrame[frameShape=\"4\"], QFrame[frameShape=\"5\"] { color: %4; }"
                          "QLineEdit, QTextEdit, QPlainTextEdit { selection-background-color: %5; }")
        .arg(hex(popupMenuBackground), hex(popupMenuText), hex(textSelection), hex(divider),
             hex(textSelection));
}
