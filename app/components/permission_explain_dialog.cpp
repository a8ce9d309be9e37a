/*
 * Builds a fixed-width card with a title, a wrapped text and two buttons, and paints its own
 * rounded background. Cancel goes to dismiss(), which takes the card off the navigator; confirm
 * only emits confirmed() and leaves the card up, so the receiver decides when to call dismiss().
 */
#include "app/components/permission_explain_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/router/navigator.h"
#include "l10n/s.h"

namespace {
constexpr qreal kCornerRadius = 12;
}

PermissionExplainDialog::PermissionExplainDialog(const QString &title, const QString &text, QWidget *parent)
    : QWidget(parent), m_title(title), m_text(text)
{
    // Leaves the corners outside the rounded shape see-through; paintEvent() fills only the
    // inside.
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(300);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 16);
    column->setSpacing(12);

    auto *titleLabel = new QLabel(this);
    // Plain text shows any markup in the caller's strings literally; the body label does the same.
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setText(title);
    titleLabel->setAlignment(Qt::AlignCenter);
    QFont titleFont = titleLabel->font();
    titleFont.setBold(true);
    titleFont.setPixelSize(17);
    titleLabel->setFont(titleFont);
    column->addWidget(titleLabel);

    auto *body = new QLabel(this);
    body->setTextFormat(Qt::PlainText);
    body->setText(text);
    body->setWordWrap(true);
    column->addWidget(body);

    auto *buttons = new QHBoxLayout;
    m_cancel = new QPushButton(S::current()->cancel(), this);
    m_confirm = new QPushButton(S::current()->sure(), this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_confirm->setObjectName(QStringLiteral("confirmButton"));
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    column->addLayout(buttons);

    connect(m_cancel, &QPushButton::clicked, this, &PermissionExplainDialog::dismiss);
    connect(m_confirm, &QPushButton::clicked, this, &PermissionExplainDialog::confirmed);
}

void PermissionExplainDialog::dismiss()
{
    // Without a navigator around the widget there is nothing to remove, so the call does nothing.
    if (Navigator *nav = Navigator::maybeOf(this))
        nav->removeRoute(this);
}

void PermissionExplainDialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    painter.fillPath(shape, palette().color(QPalette::Base));
}
