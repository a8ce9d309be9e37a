#include "app/dynamics/widgets/comment_menu_sheet.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "app/router/navigator.h"
#include "app/theme/theme_manager.h"
#include "l10n/s.h"

namespace {

constexpr int kRowHeight = 52;

QPushButton *sheetRow(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QStringLiteral("comment-menu-row"));
    button->setFlat(true);
    button->setFixedHeight(kRowHeight);
    button->setCursor(Qt::PointingHandCursor);
    QFont f = button->font();
    f.setPixelSize(16);
    button->setFont(f);
    // The theme's text colour (a style sheet above the sheet would keep the palette's from reaching it); a
    // row without an action shows greyed in either theme.
    button->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; } QPushButton:disabled { color: #999999; }")
            .arg(ThemeManager::currentOrFallbackTheme().onSurface.name(QColor::HexArgb)));
    return button;
}

} // namespace

CommentMenuSheet::CommentMenuSheet(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CommentMenuSheet"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, ThemeManager::currentOrFallbackTheme().card);
    setPalette(p);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(0);
    m_actions = new QVBoxLayout;
    m_actions->setSpacing(0);
    column->addLayout(m_actions);
    // The gap before "取消".
    auto *gap = new QWidget(this);
    gap->setFixedHeight(8);
    gap->setAutoFillBackground(true);
    QPalette gp = gap->palette();
    gp.setColor(QPalette::Window, ThemeManager::currentOrFallbackTheme().scaffoldBackground);
    gap->setPalette(gp);
    column->addWidget(gap);
    m_cancel = sheetRow(S::current()->cancel(), this);
    connect(m_cancel, &QPushButton::clicked, this, &CommentMenuSheet::close);
    column->addWidget(m_cancel);
}

void CommentMenuSheet::addAction(const QString &text, std::function<void()> action, bool enabled)
{
    QPushButton *button = sheetRow(text, this);
    button->setEnabled(enabled);
    if (enabled)
        connect(button, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
    m_actions->addWidget(button);
}

void CommentMenuSheet::addAction(const QString &text, std::function<void()> action, const QColor &color,
                                 bool divider)
{
    QPushButton *button = sheetRow(text, this);
    button->setProperty("rowColor", color);
    // A style sheet replaces the palette's text colour: the row names its colour either way.
    QString style = QStringLiteral("color: %1;")
                        .arg((color.isValid() ? color : ThemeManager::currentOrFallbackTheme().onSurface)
                                 .name(QColor::HexArgb));
    if (divider)
        style += QStringLiteral("border: none; border-bottom: 1px solid %1;")
                     .arg(ThemeManager::currentOrFallbackTheme().divider.name(QColor::HexArgb));
    button->setStyleSheet(QStringLiteral("QPushButton { %1 }").arg(style));
    connect(button, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
    m_actions->addWidget(button);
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

QPushButton *CommentMenuSheet::row(const QString &text) const
{
    for (int i = 0; i < m_actions->count(); ++i)
        if (auto *b = qobject_cast<QPushButton *>(m_actions->itemAt(i)->widget()); b && b->text() == text)
            return b;
    return m_cancel->text() == text ? m_cancel : nullptr;
}

void CommentMenuSheet::close()
{
    if (Navigator *nav = Navigator::maybeOf(this))
        nav->removeRoute(this);
}
