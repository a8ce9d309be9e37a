#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>

#include <functional>

#include "app/components/theme_divider.h"

class ChatSettingSwitch;
class QPushButton;
class QVBoxLayout;

// The building blocks of the conversation settings pages (one-to-one and group): rounded cards holding
// whole-width rows, rows with a forward arrow, switch rows and the thin divider between rows of one card.
namespace chat_info_rows {

inline constexpr int kCardRadius = 10;
inline constexpr int kRowHeight = 52;

// A rounded card in the theme's card colour holding a column of rows.
class Card : public QWidget {
public:
    explicit Card(QWidget *parent);
    QVBoxLayout *column() const { return m_column; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_column = nullptr;
};

// The thin line between two rows of one card: half-strength, 16 from each side.
class Divider : public ThemeDivider {
public:
    explicit Divider(QWidget *parent) : ThemeDivider(parent, 16, 16, 0.5) {}
};

// A plain-text label of a row (16 px, the theme's text colour); clicks go through it to the row.
QLabel *text(const QString &text, QWidget *parent);
// A whole-width row: its text, then `trailing` (when given, e.g. a grey value), then a forward arrow; the
// row is one button named `name`.
QPushButton *row(const QString &text, const QString &name, QWidget *parent, QWidget *trailing = nullptr);
// A row with a switch at its right; the switch is named after the row's text for accessibility.
QWidget *switchRow(const QString &text, ChatSettingSwitch *toggle, QWidget *parent);
// A card holding only `row`.
Card *cardOf(QWidget *row, QWidget *parent);
// A one-line plain-text label that elides its text at the right to the width it is given.
class ElidedLabel : public QLabel {
public:
    ElidedLabel(QString full, QWidget *parent);
    void setFullText(const QString &text);
    const QString &fullText() const { return m_full; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    QString m_full;
};

// A grey one-line value label for a row (elided at the right when it does not fit).
ElidedLabel *value(const QString &text, QWidget *parent);

// The confirmation of these pages ("取消" / "确定", "确定" closes it first and then runs `onConfirm`), on
// the navigator the page's dialogs belong on (the desktop detail pane's when the page lies there).
void showConfirm(QWidget *context, const QString &title, const QString &content,
                 std::function<void()> onConfirm);

} // namespace chat_info_rows
