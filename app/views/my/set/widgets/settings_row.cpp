/*
 * Paints a settings row by hand on top of Qt's button class, which supplies the text, the pressed
 * state and the clicks. The same two font helpers serve the size hint and the painting, so
 * measured and drawn widths agree. The chevron flag given at construction decides the cursor, the
 * focus, the pressed tint and the space kept free at the right.
 */
#include "app/views/my/set/widgets/settings_row.h"

#include <QPainter>
#include <QPainterPath>

#include "app/styles/f_style.h"
#include "app/theme/app_theme.h"
#include "app/theme/theme_manager.h"

namespace {

const QColor kSettingsRowGrey = QColor::fromRgba(0xFF999999);
constexpr int kSettingsRowGap = 12;

} // namespace

SettingsRow::SettingsRow(const QString &text, bool chevron, QWidget *parent)
    : QAbstractButton(parent), m_chevron(chevron)
{
    setText(text);
    setAccessibleName(text);
    setCursor(chevron ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // TabFocus leaves out focus by click, so the focus frame appears for keyboard use and not
    // after a mouse press.
    setFocusPolicy(chevron ? Qt::TabFocus : Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SettingsRow::setValue(const QString &value)
{
    if (value == m_value)
        return;
    m_value = value;
    // The value's width is part of sizeHint(), so the layout has to ask again; update() alone
    // would repaint within the old geometry.
    updateGeometry();
    update();
}

QFont SettingsRow::leftFont() const
{
    QFont f = font();
    f.setPixelSize(qRound(FStyle::fontSize16()));
    return f;
}

QFont SettingsRow::rightFont() const
{
    QFont f = font();
    f.setPixelSize(qRound(FStyle::fontSize14()));
    return f;
}

QSize SettingsRow::sizeHint() const
{
    const QFontMetrics left(leftFont());
    const QFontMetrics right(rightFont());
    // With a text 80 wide, a value 50 wide and a chevron this gives 80 + 12 + 50 + 16 = 158. The
    // gap is counted even when the value is empty.
    const int width = left.horizontalAdvance(text()) + kSettingsRowGap + right.horizontalAdvance(m_value) +
                      (m_chevron ? kChevronWidth : 0);
    return QSize(width, std::max({kMinHeight, left.height(), right.height()}));
}

QSize SettingsRow::minimumSizeHint() const
{
    // Width 0 lets a layout squeeze the row below its texts; paintEvent() then elides the value.
    return QSize(0, sizeHint().height());
}

void SettingsRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown() && m_chevron) {
        QColor pressed = kSettingsRowGrey;
        pressed.setAlpha(40);
        painter.fillRect(rect(), pressed);
    }
    QRect box = rect();
    if (m_chevron) {
        // QRect::right() is left + width - 1: in a row 300 wide it is 299, so the chevron spans
        // 288 to 294 and the box left for the texts is 284 wide.
        const QRectF chevron(box.right() - kChevronWidth + 5, box.center().y() - 5, 6, 10);
        painter.setPen(QPen(kSettingsRowGrey, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath path;
        path.moveTo(chevron.topLeft());
        path.lineTo(chevron.right(), chevron.center().y());
        path.lineTo(chevron.bottomLeft());
        painter.drawPath(path);
        box.setRight(box.right() - kChevronWidth);
    }
    const QFont left = leftFont();
    const QFont right = rightFont();
    const int leftWidth = std::min(QFontMetrics(left).horizontalAdvance(text()), box.width());
    painter.setFont(left);
    painter.setPen(ThemeManager::currentTextColor());
    painter.drawText(QRect(box.left(), box.top(), leftWidth, box.height()), Qt::AlignVCenter | Qt::AlignLeft,
                     text());
    if (!m_value.isEmpty()) {
        // A little air between the value and the chevron.
        const int chevronGap = m_chevron ? 4 : 0;
        // The left text is served first and the value gets the rest: in a box of 284 with a text
        // 80 wide and a chevron, 284 - 80 - 12 - 4 = 188. A text that fills the box makes this
        // negative, hence the clamp to 0 below.
        const QRect valueBox(box.left() + leftWidth + kSettingsRowGap, box.top(),
                             box.width() - leftWidth - kSettingsRowGap - chevronGap, box.height());
        painter.setFont(right);
        painter.setPen(kSettingsRowGrey);
        // Eliding at the left keeps the end of a long value readable.
        const QString shown =
            QFontMetrics(right).elidedText(m_value, Qt::ElideLeft, std::max(0, valueBox.width()));
        painter.drawText(valueBox, Qt::AlignVCenter | Qt::AlignRight, shown);
    }
    if (hasFocus()) {
        painter.setPen(QPen(ThemeManager::currentOrFallbackTheme().primary, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }
}
