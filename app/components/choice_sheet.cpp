/*
 * Stacks flat buttons and divider lines in a column on a panel with rounded upper corners.
 * Subclasses can build rows with makeRow() and place them through column(), while addRow() does
 * both and wires the click to close the panel before running the action. Row colours and heights
 * are fixed when a row is made, so the row height has to be set before that.
 */
#include "app/components/choice_sheet.h"

#include <QFrame>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/router/navigator.h"
#include "app/styles/font_scale.h"
#include "app/theme/app_theme.h"
#include "app/theme/theme_manager.h"

ChoiceSheet::ChoiceSheet(int height, QWidget *parent) : QWidget(parent)
{
    if (height > 0)
        setFixedHeight(height);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 8, 0, 8);
    m_column->setSpacing(0);
}

QPushButton *ChoiceSheet::makeRow(const QString &text, const QString &objectName, const QColor &ink,
                                  bool underline)
{
    const AppTheme theme = ThemeManager::currentOrFallbackTheme();
    auto *button = new QPushButton(text, this);
    button->setObjectName(objectName);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    if (m_rowHeight > 0) {
        button->setFixedHeight(m_rowHeight);
    } else {
        // A button does not grow in height by default; the expanding policy lets the rows share
        // the spare room. In a 210 px panel the margins leave 194, so two rows and a 1 px divider
        // give the rows 193 to share.
        button->setMinimumHeight(48);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    // The name includes alpha, so a translucent divider colour stays translucent.
    const QString line =
        underline ? QStringLiteral("border-bottom:1px solid %1;").arg(theme.divider.name(QColor::HexArgb))
                  : QString();
    button->setStyleSheet(QStringLiteral("QPushButton{border:none;%1background:transparent;color:%2;"
                                         "}QPushButton:hover{background:rgba(128,128,128,30);}"
                                         "QPushButton:disabled{color:#999999;}")
                              .arg(line, (ink.isValid() ? ink : theme.onSurface).name()));
    font_scale::tag(button, 16);
    return button;
}

// An empty action makes a row that only closes the panel.
QPushButton *ChoiceSheet::addRow(const QString &text, const QString &objectName, std::function<void()> action,
                                 bool muted)
{
    QPushButton *button = makeRow(text, objectName, muted ? QColor::fromRgb(0x99, 0x99, 0x99) : QColor());
    m_column->addWidget(button);
    connect(button, &QPushButton::clicked, this, [this, action = std::move(action)] {
        // The action may outlive the panel: it is copied before the panel goes.
        const std::function<void()> run = action;
        closeSheet();
        if (run)
            run();
    });
    return button;
}

void ChoiceSheet::addDivider(int thickness)
{
    const AppTheme theme = ThemeManager::currentOrFallbackTheme();
    auto *line = new QFrame(this);
    line->setFixedHeight(thickness);
    // A plain child widget does not paint its palette's window colour unless this is set.
    line->setAutoFillBackground(true);
    QPalette pal = line->palette();
    // A wide band reads as a gap of the page behind; a thin line as a divider.
    pal.setColor(QPalette::Window, thickness > 1 ? theme.scaffoldBackground : theme.divider);
    line->setPalette(pal);
    m_column->addWidget(line);
}

void ChoiceSheet::closeSheet()
{
    if (Navigator *nav = Navigator::maybeOf(this))
        nav->removeRoute(this);
}

void ChoiceSheet::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    const qreal r = 15;
    QPainterPath path;
    path.moveTo(box.left(), box.bottom() + 1);
    path.lineTo(box.left(), box.top() + r);
    // Angles count counter-clockwise from three o'clock: from 180, a sweep of -90 runs from the
    // left side up to the top edge. The lower corners stay square.
    path.arcTo(QRectF(box.left(), box.top(), 2 * r, 2 * r), 180, -90);
    path.lineTo(box.right() + 1 - r, box.top());
    path.arcTo(QRectF(box.right() + 1 - 2 * r, box.top(), 2 * r, 2 * r), 90, -90);
    path.lineTo(box.right() + 1, box.bottom() + 1);
    path.closeSubpath();
    // The theme is read at each paint, so the panel's background follows a change at the next
    // repaint.
    p.fillPath(path, ThemeManager::currentOrFallbackTheme().card);
}
