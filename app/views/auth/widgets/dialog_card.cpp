/*
 * Lays out a card of fixed hint width and paints its rounded background. An outer column without
 * margins holds an inner, padded column (title, then the subclass's content) and below it the
 * button row, which can therefore reach the card's edges. Clicks on the two buttons leave the card
 * as its own signals.
 */
#include "app/views/auth/widgets/dialog_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "app/components/dialog_button_row.h"
#include "app/theme/theme_manager.h"
#include "app/views/auth/widgets/pill_button.h"

namespace {

constexpr int kRadius = 12;

} // namespace

DialogCard::DialogCard(const QString &title, const QString &cancelText, const QString &confirmText,
                       QWidget *parent)
    : QWidget(parent)
{
    // The corners outside the rounded shape stay unpainted, so the widget must not fill its own
    // background.
    setAttribute(Qt::WA_TranslucentBackground);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_column = new QVBoxLayout;
    // The side margins leave 300 - 2 * 20 = 260 pixels for the title and content.
    m_column->setContentsMargins(20, 20, 20, 18);
    m_column->setSpacing(12);
    m_title = new QLabel(title, this);
    m_title->setObjectName(QStringLiteral("dialogTitle"));
    // Markup in a title is shown as typed.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setAlignment(Qt::AlignCenter);
    QFont f = m_title->font();
    f.setPixelSize(17);
    f.setBold(true);
    m_title->setFont(f);
    QPalette pal = m_title->palette();
    pal.setColor(QPalette::WindowText, ThemeManager::currentTextColor());
    m_title->setPalette(pal);
    m_column->addWidget(m_title);
    outer->addLayout(m_column, 1);

    const dialog_button_row::Buttons buttons = dialog_button_row::add(
        outer, this, {cancelText, QStringLiteral("dialogCancel"), QColor(0x99, 0x99, 0x99)},
        {confirmText, QStringLiteral("dialogConfirm"), PillButton::kPrimary});
    m_cancel = buttons.cancel;
    m_confirm = buttons.confirm;

    connect(m_cancel, &QPushButton::clicked, this, &DialogCard::cancelClicked);
    connect(m_confirm, &QPushButton::clicked, this, &DialogCard::confirmClicked);
}

void DialogCard::setContent(QWidget *content)
{
    // Appends below what the column already holds and takes the stretch; a second call adds
    // another widget and does not replace the first.
    m_column->addWidget(content, 1);
}

QSize DialogCard::sizeHint() const
{
    // As wide as the card is, as tall as its content needs at that width.
    const int h =
        layout()->hasHeightForWidth() ? layout()->heightForWidth(kWidth) : layout()->sizeHint().height();
    // The floor of 150 keeps a short card from shrinking: a needed height of 120 gives 300 x 150,
    // one of 210 gives 300 x 210.
    return QSize(kWidth, std::max(h, 150));
}

void DialogCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    // The colour is asked for at each paint, so a repaint follows the current theme.
    p.fillPath(path, ThemeManager::currentCardColor());
}
