/*
 * Builds a fixed form page entirely in its constructor: a navigation bar holding the publish
 * button, a four-line text field, then two tappable rows with spare space below. Both rows come
 * from one helper, which wraps a flat button around a badge, one or two texts and an arrow. The
 * badges are drawn with QPainter, so the page loads no icon files for them. No signal is connected
 * here, so a press only changes how a button looks.
 */
#include "app/dynamics/views/publish_uzone.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/components/f_nav_bar.h"
#include "app/dynamics/widgets/special_text_field.h"
#include "l10n/s.h"

namespace {

enum class UzoneBadge { location, tag };

// A grey disc with a line drawing of a pin or of a tag.
QPixmap uzoneBadgePixmap(UzoneBadge kind)
{
    // The pixmap holds 72x72 device pixels but reports a ratio of 2, so all the drawing below uses
    // 36x36 logical coordinates. The ratio has to be set before the painter opens, or the shapes
    // would fill only the top left quarter.
    const qreal ratio = 2.0;
    QPixmap pixmap(QSize(36, 36) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xEE, 0xEE, 0xEE));
    p.drawEllipse(QRectF(0, 0, 36, 36));
    p.setPen(QPen(QColor(0x66, 0x66, 0x66), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    if (kind == UzoneBadge::location) {
        QPainterPath pin;
        pin.moveTo(18, 27);
        pin.cubicTo(12, 20, 11, 17, 11, 15);
        // The arc's box has its centre at (18, 15) and a radius of 7. It starts at 180 degrees,
        // the point (11, 15) where the curve before it ended, and the negative sweep runs
        // clockwise over the top to (25, 15). The last curve then returns to the tip at (18, 27).
        pin.arcTo(QRectF(11, 8, 14, 14), 180, -180);
        pin.cubicTo(25, 17, 24, 20, 18, 27);
        p.drawPath(pin);
        p.drawEllipse(QPointF(18, 15), 2.5, 2.5);
        // Two crossing strokes make a small plus centred on (26, 9), beside the head of the pin.
        p.drawLine(QPointF(24, 9), QPointF(28, 9));
        p.drawLine(QPointF(26, 7), QPointF(26, 11));
    } else {
        QPainterPath tag;
        tag.moveTo(10, 11);
        tag.lineTo(18, 10);
        tag.lineTo(27, 19);
        tag.lineTo(19, 27);
        tag.lineTo(10, 18);
        tag.closeSubpath();
        p.drawPath(tag);
        p.drawEllipse(QPointF(15, 15), 1.6, 1.6);
    }
    return pixmap;
}

// The whole row is one button and its labels are children that let mouse events through, so a
// press on the badge, a text or the arrow still reaches the button. An empty subtitle creates no
// second label, which leaves the title alone in the middle of the row.
QPushButton *uzoneRow(UzoneBadge kind, const QString &title, const QString &subtitle, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    // QPushButton takes its size hint from its own text and icon, not from the layout placed
    // inside it, so the height is set by hand. The badge with its margins needs 36 + 8 + 8 = 52,
    // which fits in 56.
    button->setMinimumHeight(56);
    // The splash of a tap; the button has nothing to do.
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; text-align: left; }"
                                         "QPushButton:pressed { background: rgba(128,128,128,0.18); }"));
    auto *layout = new QHBoxLayout(button);
    layout->setContentsMargins(16, 8, 16, 8);
    layout->setSpacing(12);
    auto *badge = new QLabel(button);
    badge->setPixmap(uzoneBadgePixmap(kind));
    badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(badge);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *titleLabel = new QLabel(title, button);
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(titleLabel);
    if (!subtitle.isEmpty()) {
        auto *sub = new QLabel(subtitle, button);
        sub->setTextFormat(Qt::PlainText);
        sub->setStyleSheet(QStringLiteral("color: #999999; font-size: 12px;"));
        sub->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(sub);
    }
    // The texts take all the spare width, which pushes the arrow to the right edge.
    layout->addLayout(texts, 1);
    auto *forward = new QLabel(QStringLiteral("›"), button);
    forward->setStyleSheet(QStringLiteral("color: #999999; font-size: 22px;"));
    forward->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(forward);
    return button;
}

} // namespace

PublishUzone::PublishUzone(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PublishUzone"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_navBar = new FNavBar(QString(), this);
    m_publish = new QPushButton(S::current()->uzone_publish(), this);
    m_publish->setObjectName(QStringLiteral("publishButton"));
    m_publish->setFixedSize(70, 34);
    m_publish->setStyleSheet(QStringLiteral("QPushButton { background: #07C160; color: white; border: none;"
                                            " border-radius: 4px; }"
                                            "QPushButton:pressed { background: #06A050; }"));
    m_navBar->setActions({m_publish});
    layout->addWidget(m_navBar);

    m_field = new SpecialTextField(this);
    m_field->setFontSize(14);
    // Equal minimum and maximum keep the field at four lines whatever its content.
    m_field->setMinLines(4);
    m_field->setMaxLines(4);
    m_field->setHintText(S::current()->uzone_thoughts_hint());
    m_field->viewport()->setAutoFillBackground(false);
    auto *fieldBox = new QHBoxLayout;
    fieldBox->setContentsMargins(16, 12, 16, 12);
    fieldBox->addWidget(m_field);
    layout->addLayout(fieldBox);

    m_location = uzoneRow(UzoneBadge::location, S::current()->uzone_location(),
                          S::current()->uzone_share_location(), this);
    m_remind = uzoneRow(UzoneBadge::tag, S::current()->uzone_remind(), QString(), this);
    layout->addWidget(m_location);
    layout->addWidget(m_remind);
    // The stretch takes the remaining height, so the rows stay directly under the field instead of
    // spreading over the page.
    layout->addStretch(1);
}
