/*
 * Builds the check-in popup: a painted card with a title, the gained experience and an OK button,
 * and a close button below it. Both buttons end in dismiss, which leaves the closing to
 * sign_in_popup, just as open leaves the showing to it. The gain is turned into text once, in the
 * constructor, and the number itself is not kept.
 */
#include "app/views/circle/widget/check_in_dialog.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/views/circle/widget/sign_in_popup.h"
#include "l10n/s.h"

CheckInDialog::CheckInDialog(std::int64_t getValue, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CheckInDialog"));
    // Leaves the 16 px gap between card and close button see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(280);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    // A ribboned card: a warm fill with a row of small lights.
    auto *card = new sign_in_popup::Card(
        QColor(0xFF, 0x9A, 0x3C), 0.4, QColor(0xFF, 0xE2, 0xB8),
        [](QPainter &p, const QRect &) {
            p.setBrush(QColor(255, 255, 255, 90));
            // Centres fall at (40, 30), (130, 40) and (220, 30): the middle light hangs 10 px
            // lower.
            for (int i = 0; i < 3; ++i)
                p.drawEllipse(QPointF(40 + i * 90, 30 + (i % 2) * 10), 6, 6);
        },
        this);
    auto *inside = new QVBoxLayout(card);
    // The lowest light ends at y = 46, so a top margin of 60 keeps the title clear of them.
    inside->setContentsMargins(20, 60, 20, 20);
    inside->setSpacing(10);
    m_title = new QLabel(S::current()->circle_check_in_days(), card);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setStyleSheet(QStringLiteral("color: #6B3A0F; font-size: 19px; font-weight: bold;"));
    m_gain = new QLabel(S::current()->circle_check_in_gain(getValue), card);
    m_gain->setTextFormat(Qt::PlainText);
    m_gain->setAlignment(Qt::AlignCenter);
    m_gain->setStyleSheet(QStringLiteral("color: #8C6A4A; font-size: 14px;"));
    m_ok = new QPushButton(S::current()->circle_got_it(), card);
    m_ok->setObjectName(QStringLiteral("checkInOk"));
    m_ok->setCursor(Qt::PointingHandCursor);
    m_ok->setFixedHeight(40);
    // A radius of 20 is half the fixed height of 40, which gives round ends; change both together.
    m_ok->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 20px; color: white; "
                                       "font-size: 16px; background: #FF8A1F; }"));
    inside->addWidget(m_title);
    inside->addWidget(m_gain);
    inside->addSpacing(8);
    inside->addWidget(m_ok);
    column->addWidget(card);
    m_close = sign_in_popup::closeButton(QStringLiteral("checkInClose"), this);
    column->addWidget(m_close, 0, Qt::AlignHCenter);
    connect(m_ok, &QPushButton::clicked, this, &CheckInDialog::dismiss);
    connect(m_close, &QPushButton::clicked, this, &CheckInDialog::dismiss);
}

void CheckInDialog::dismiss()
{
    sign_in_popup::dismiss(this);
}

CheckInDialog *CheckInDialog::open(QWidget *context, CheckInDialog *dialog)
{
    sign_in_popup::open(context, dialog, Qt::transparent, "check-in dialog");
    return dialog;
}
