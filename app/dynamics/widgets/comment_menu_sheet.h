#pragma once

#include <QStringList>

#include <functional>

#include "app/components/choice_sheet.h"

class QColor;
class QPushButton;
class QVBoxLayout;

// The sheet of a comment's, reply's or post's actions: one full-width row per action, then, after a gap,
// "取消". Each row's action runs on a click (the action closes the sheet when it should); "取消" closes the
// sheet. The sheet is as tall as its rows.
class CommentMenuSheet : public ChoiceSheet {
    Q_OBJECT
public:
    explicit CommentMenuSheet(QWidget *parent = nullptr);

    // `enabled` false shows the row greyed; its click does nothing.
    void addAction(const QString &text, std::function<void()> action, bool enabled = true);
    // A row in its own text colour (an invalid colour keeps the theme's) with, when `divider` is on, a thin
    // line along its bottom. The row's "rowColor" property holds the colour given.
    void addAction(const QString &text, std::function<void()> action, const QColor &color, bool divider);
    // The rows shown, "取消" last.
    QStringList rows() const;
    QPushButton *row(const QString &text) const;
    // Takes the sheet off its navigator.
    void close() { closeSheet(); }

private:
    QPushButton *addActionRow(const QString &text, std::function<void()> action, const QColor &color,
                              bool divider);

    QVBoxLayout *m_actions = nullptr;
    QPushButton *m_cancel = nullptr;
};
