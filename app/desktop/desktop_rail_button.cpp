#include "app/desktop/desktop_rail_button.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QFile>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>

#include "app/styles/f_style.h"
#include "app/styles/font_scale.h"

namespace {

constexpr int kLabelGap = 3;
// The label's size without the font-size offset; it follows the offset (the badge does not).
constexpr double kLabelBaseSize = 11;
// Room kept above the icon and below the label when a large label makes the button taller.
constexpr int kLabelledPadding = 4;

QFont labelFont(const QFont &base)
{
    QFont f = base;
    f.setPixelSize(std::max(1, int(std::lround(kLabelBaseSize + FStyle::fontOffset()))));
    f.setWeight(QFont::Medium);
    return f;
}

// The glyph files are drawn in black; each colour gets its own copy of the source.
QByteArray tintedSvg(const QString &path, const QColor &color)
{
    static QHash<QString, QByteArray> sources;
    auto it = sources.find(path);
    if (it == sources.end()) {
        QFile file(path);
        it = sources.insert(path, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    QByteArray svg = *it;
    svg.replace("#000000", color.name(QColor::HexRgb).toLatin1());
    return svg;
}

// One node for the whole button: its label as name, its selected state and its spoken value; the
// glyph, the avatar and the badge inside are not reported on their own.
class RailButtonAccessible : public QAccessibleWidget {
public:
    explicit RailButtonAccessible(DesktopRailButton *button) : QAccessibleWidget(button, QAccessible::Button)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name:
            return button()->label();
        case QAccessible::Value:
            return button()->spokenValue();
        default:
            return QAccessibleWidget::text(t);
        }
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = button()->isSelected();
        return s;
    }

    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &name) override
    {
        if (name == pressAction())
            button()->click();
    }

private:
    DesktopRailButton *button() const { return static_cast<DesktopRailButton *>(widget()); }
};

QAccessibleInterface *railButtonAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("DesktopRailButton") && object && object->isWidgetType())
        return new RailButtonAccessible(static_cast<DesktopRailButton *>(object));
    return nullptr;
}

void installAccessibleFactory()
{
    static const bool installed = [] {
        QAccessible::installFactory(railButtonAccessible);
        return true;
    }();
    (void)installed;
}

} // namespace

DesktopRailButton::DesktopRailButton(const QString &label, bool showLabel, QWidget *parent)
    : QAbstractButton(parent), m_label(label), m_showLabel(showLabel)
{
    installAccessibleFactory();
    setObjectName(QStringLiteral("railButton"));
    setToolTip(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setFixedSize(sizeHint());
}

QSize DesktopRailButton::sizeHint() const
{
    if (!m_showLabel)
        return QSize(kPlainSide, kPlainSide);
    const int content = kIconSize + kLabelGap + QFontMetrics(labelFont(font())).height();
    return QSize(kLabelledWidth, std::max(kLabelledHeight, content + 2 * kLabelledPadding));
}

QColor DesktopRailButton::selectedFill()
{
    return QColor(0x2F, 0x6B, 0xFF);
}

QColor DesktopRailButton::selectedForeground()
{
    return QColor(0xF5, 0xF8, 0xFF);
}

QColor DesktopRailButton::foreground()
{
    return QColor(0x8A, 0x98, 0xB8);
}

QColor DesktopRailButton::hoverFill()
{
    return QColor(0x7A, 0xA8, 0xFF, 0x2E);
}

void DesktopRailButton::setLabel(const QString &label)
{
    if (label == m_label)
        return;
    m_label = label;
    setToolTip(label);
    update();
    QAccessibleEvent changed(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
}

void DesktopRailButton::setGlyph(const QString &resourcePath)
{
    m_glyph = resourcePath;
    update();
}

void DesktopRailButton::setIconView(QWidget *view)
{
    if (m_iconView == view)
        return;
    delete m_iconView;
    m_iconView = view;
    if (view) {
        view->setParent(this);
        view->setAttribute(Qt::WA_TransparentForMouseEvents);
        view->setFocusPolicy(Qt::NoFocus);
        view->show();
    }
    placeChildren();
}

void DesktopRailButton::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
    QAccessible::State changed;
    changed.selected = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void DesktopRailButton::setBadgeCount(int count)
{
    count = std::max(0, count);
    if (count == m_badgeCount)
        return;
    m_badgeCount = count;
    delete m_badge;
    if (count >= 1) {
        m_badge = FStyle::badge(count, false, this);
        m_badge->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_badge->show();
    }
    placeChildren();
}

void DesktopRailButton::setSpokenValue(const QString &value)
{
    if (value == m_spokenValue)
        return;
    m_spokenValue = value;
    QAccessibleValueChangeEvent changed(this, value);
    QAccessible::updateAccessibility(&changed);
}

QRect DesktopRailButton::iconRect() const
{
    const int side = m_iconView ? m_iconView->width() : kIconSize;
    const int labelHeight = m_showLabel ? QFontMetrics(labelFont(font())).height() : 0;
    const int contentHeight = side + (m_showLabel ? kLabelGap + labelHeight : 0);
    const int top = (height() - contentHeight) / 2;
    return QRect((width() - side) / 2, top, side, side);
}

void DesktopRailButton::placeChildren()
{
    const QRect icon = iconRect();
    if (m_iconView)
        m_iconView->move(icon.topLeft());
    if (m_badge) {
        // Over the icon's top right corner, kept inside the button.
        const int x = std::min(icon.right() - m_badge->width() / 2 + 2, width() - m_badge->width());
        const int y = std::max(0, icon.top() - m_badge->height() / 2 + 2);
        m_badge->move(x, y);
        m_badge->raise();
    }
}

void DesktopRailButton::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    placeChildren();
}

bool DesktopRailButton::event(QEvent *event)
{
    if (event->type() == font_scale::changeEventType()) {
        // The label took the new size: the button grows or shrinks with it.
        setFixedSize(sizeHint());
        placeChildren();
        update();
        return true;
    }
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
        update();
        break;
    default:
        break;
    }
    return QAbstractButton::event(event);
}

void DesktopRailButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    if (m_selected)
        p.fillPath(shape, selectedFill());
    if (isDown() || underMouse())
        p.fillPath(shape, hoverFill());
    if (hasFocus()) {
        p.setPen(QPen(selectedFill().lighter(140), 1.5));
        p.drawPath(shape);
    }

    const QColor fg = m_selected ? selectedForeground() : foreground();
    const QRect icon = iconRect();
    if (!m_iconView && !m_glyph.isEmpty()) {
        QSvgRenderer renderer(tintedSvg(m_glyph, fg));
        renderer.render(&p, QRectF(icon));
    }
    if (m_showLabel) {
        const QFont f = labelFont(font());
        p.setFont(f);
        p.setPen(fg);
        const QFontMetrics fm(f);
        const QRect labelBox(2, icon.bottom() + 1 + kLabelGap, width() - 4, fm.height());
        p.drawText(labelBox, Qt::AlignHCenter | Qt::AlignVCenter,
                   fm.elidedText(m_label, Qt::ElideRight, labelBox.width()));
    }
}
