/*
 * Paints a pill in one settable colour with a centred white label. The button keeps no notion of
 * strong or dimmed itself; callers pass a colour, often from primary(), and setColor repaints only
 * on a change.
 */
#include "app/views/auth/widgets/pill_button.h"

#include <QPainter>
#include <QPainterPath>

const QColor PillButton::kPrimary = QColor::fromRgba(0xFF0063FF);

QColor PillButton::primary(bool strong)
{
    QColor c = kPrimary;
    // Dimming lowers the alpha of the fill only, so the label stays fully white.
    if (!strong)
        c.setAlphaF(kDimmedOpacity);
    return c;
}

PillButton::PillButton(const QString &text, QWidget *parent)
    : QAbstractButton(parent), m_color(primary(false))
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kHeight);
    QFont f = font();
    f.setPixelSize(17);
    f.setWeight(QFont::Medium);
    setFont(f);
}

void PillButton::setColor(const QColor &color)
{
    if (m_color == color)
        return;
    m_color = color;
    update();
}

QSize PillButton::sizeHint() const
{
    // One button height is added to the text width, half at each side, twice over: a 100 pixel
    // label asks for 196 x 48.
    return QSize(fontMetrics().horizontalAdvance(text()) + 2 * kHeight, kHeight);
}

void PillButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = m_color;
    if (isDown())
        fill = fill.darker(112);
    QPainterPath path;
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Half the height as radius makes the ends semicircles: 48 pixels less the inset is 47, so the
    // radius is 23.5.
    path.addRoundedRect(r, r.height() / 2, r.height() / 2);
    p.fillPath(path, fill);
    if (hasFocus()) {
        p.setPen(QPen(QColor(255, 255, 255, 160), 1.5, Qt::DotLine));
        // The focus ring sits 3 pixels inside, so its height is 6 less and its radius shrinks
        // alike: (47 - 6) / 2 = 20.5.
        p.drawRoundedRect(r.adjusted(3, 3, -3, -3), (r.height() - 6) / 2, (r.height() - 6) / 2);
    }
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter, text());
}
