/*
 * Stacks an inner layout of action rows above a gap and a fixed cancel row. The inner layout
 * enters the column first, so actions added at any later time still land above cancel. Reading and
 * looking up rows walks that same layout and then turns to the cancel button, which is held
 * separately.
 */
#include "app/dynamics/widgets/comment_menu_sheet.h"

#include <QColor>
#include <QPushButton>
#include <QVBoxLayout>

#include "l10n/s.h"

namespace {

constexpr int kMenuRowHeight = 52;
const QString kMenuRowName = QStringLiteral("comment-menu-row");

} // namespace

CommentMenuSheet::CommentMenuSheet(QWidget *parent) : ChoiceSheet(0, parent)
{
    setObjectName(QStringLiteral("CommentMenuSheet"));
    setRowHeight(kMenuRowHeight);
    m_actions = new QVBoxLayout;
    m_actions->setSpacing(0);
    column()->addLayout(m_actions);
    // The gap before "取消".
    addDivider(8);
    m_cancel = addRow(S::current()->cancel(), kMenuRowName, {});
}

// Both public overloads add their row through here. An empty action leaves the click without
// effect, and the sheet as connection context ends the link when the sheet is destroyed.
QPushButton *CommentMenuSheet::addActionRow(const QString &text, std::function<void()> action,
                                            const QColor &color, bool divider)
{
    QPushButton *button = makeRow(text, kMenuRowName, color, divider);
    connect(button, &QPushButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
    m_actions->addWidget(button);
    return button;
}

void CommentMenuSheet::addAction(const QString &text, std::function<void()> action, bool enabled)
{
    QPushButton *button = addActionRow(text, std::move(action), QColor(), false);
    button->setEnabled(enabled);
}

void CommentMenuSheet::addAction(const QString &text, std::function<void()> action, const QColor &color,
                                 bool divider)
{
    addActionRow(text, std::move(action), color, divider)->setProperty("rowColor", color);
}

QStringList CommentMenuSheet::rows() const
{
    QStringList out;
    for (int i = 0; i < m_actions->count(); ++i)
        if (auto *b = qobject_cast<QPushButton *>(m_actions->itemAt(i)->widget()))
            out << b->text();
    out << m_cancel->text();
    return out;
}

// The first action with exactly this text wins, and cancel is compared only after all the actions.
// The result is null when nothing matches, so a caller must check it.
QPushButton *CommentMenuSheet::row(const QString &text) const
{
    for (int i = 0; i < m_actions->count(); ++i)
        if (auto *b = qobject_cast<QPushButton *>(m_actions->itemAt(i)->widget()); b && b->text() == text)
            return b;
    return m_cancel->text() == text ? m_cancel : nullptr;
}
