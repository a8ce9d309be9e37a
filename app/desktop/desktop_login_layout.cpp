/*
 * Arranges the login page by hand, without a Qt layout: a painted brand panel on the left of a
 * wide window, and a column with the form and the diagnostics button. resizeEvent() splits the
 * width and places both parts, then layoutColumn() places the button and gives the form the room
 * above it. The brand panel paints itself from its size and keeps the logo centred.
 * scrollableForm() stands apart and wraps content for callers that want a scrolling form.
 */
#include "app/desktop/desktop_login_layout.h"

#include <QGraphicsDropShadowEffect>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>

#include <algorithm>
#include <cmath>

#include "app/desktop/desktop_brand_logo.h"
#include "app/desktop/desktop_diagnostics_button.h"
#include "app/desktop/desktop_scroll_region.h"

namespace {

constexpr int kLogoSide = 160;
constexpr qreal kLogoRadius = 34;
constexpr int kLogoMargin = 24;

// The decoration over the brand gradient: two groups of thin rings, one rising from the lower left and
// one hanging from the upper right, each with a dot sitting on one of its rings. It depends only on the
// panel's size.
void paintBrandLines(QPainter &p, const QSizeF &size)
{
    const qreal w = size.width();
    const qreal h = size.height();
    // The radii scale with the shorter side, while the centres follow both. A 400 by 600 panel
    // gives s = 400, a at (20, 540) and an outermost ring of radius 320, so much of the rings
    // falls outside and is clipped.
    const qreal s = std::min(w, h);
    p.save();
    p.setClipRect(QRectF(QPointF(0, 0), size));
    p.setRenderHint(QPainter::Antialiasing);

    const QPointF a(0.05 * w, 0.9 * h);
    const QPointF b(0.92 * w, 0.14 * h);
    p.setPen(QPen(QColor(0x9C, 0xE6, 0xFF, 0x45), 1));
    p.setBrush(Qt::NoBrush);
    for (qreal r : {0.26, 0.42, 0.6, 0.8})
        p.drawEllipse(a, r * s, r * s);
    for (qreal r : {0.23, 0.38})
        p.drawEllipse(b, r * s, r * s);

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xC8, 0xF4, 0xFF, 0xC8));
    // Each dot sits on a ring because its offset repeats that ring's factor: 0.23 to the left of
    // b, 0.42 to the right of a. A factor changed in the lists above has to change here too.
    p.drawEllipse(b - QPointF(0.23 * s, 0), 3, 3);
    p.drawEllipse(a + QPointF(0.42 * s, 0), 3, 3);
    p.restore();
}

// The left side of the wide login window: a diagonal blue gradient, the ring drawing and the logo.
class BrandPanel : public QWidget {
public:
    explicit BrandPanel(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("desktop-login-brand"));
        m_logo = new DesktopBrandLogo(kLogoSide, kLogoRadius, this);
        auto *shadow = new QGraphicsDropShadowEffect(m_logo);
        shadow->setOffset(0, 12);
        shadow->setBlurRadius(30);
        shadow->setColor(QColor(0x06, 0x16, 0x4A, 0x73));
        m_logo->setGraphicsEffect(shadow);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QLinearGradient gradient(QPointF(0, 0), QPointF(width(), height()));
        gradient.setColorAt(0.0, QColor(0x0A, 0x1B, 0x4D));
        gradient.setColorAt(0.52, QColor(0x2A, 0x57, 0xE0));
        gradient.setColorAt(1.0, QColor(0x5C, 0xC4, 0xFF));
        p.fillRect(rect(), gradient);
        paintBrandLines(p, size());
    }

    void resizeEvent(QResizeEvent *) override
    {
        // Shrunk to fit a small panel, never grown past its own size.
        const QRect room = rect().adjusted(kLogoMargin, kLogoMargin, -kLogoMargin, -kLogoMargin);
        // A panel 180 wide and 600 high leaves 132 by 552 inside the margins, so the logo is 132
        // square; at 320 wide it gets its full 160. The outer max keeps the side at 0 when the
        // margins exceed the panel.
        const int side = std::max(0, std::min({kLogoSide, room.width(), room.height()}));
        m_logo->setGeometry((width() - side) / 2, (height() - side) / 2, side, side);
    }

private:
    DesktopBrandLogo *m_logo = nullptr;
};

} // namespace

DesktopLoginLayout::DesktopLoginLayout(QWidget *form, QWidget *parent) : QWidget(parent), m_form(form)
{
    setObjectName(QStringLiteral("DesktopLoginLayout"));
    m_brand = new BrandPanel(this);
    m_column = new QWidget(this);
    m_column->setObjectName(QStringLiteral("desktop-login-form"));
    // A null form is accepted: the column then holds only the button, and layoutColumn() stops
    // after placing it.
    if (m_form)
        m_form->setParent(m_column);
    m_button = new DesktopDiagnosticsButton(m_column);
}

QWidget *DesktopLoginLayout::scrollableForm(QWidget *content)
{
    return new DesktopScrollRegion([content](QWidget *, QScrollBar *) {
        auto *area = new QScrollArea;
        area->setObjectName(QStringLiteral("desktop-login-scroll"));
        area->setFrameShape(QFrame::NoFrame);
        area->setWidgetResizable(true);
        area->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        // The scroll area becomes the owner of the content here.
        area->setWidget(content);
        return area;
    });
}

void DesktopLoginLayout::resizeEvent(QResizeEvent *)
{
    const int w = width();
    const int h = height();
    // A width of 1000 gives 400 and 600; 801 gives 320.4, rounded to 320, and the column takes the
    // remaining 481, so rounding leaves no gap.
    const bool withBrand = w >= kBrandMinWidth;
    // Flex 4 : 6, the brand panel's share rounded to whole pixels.
    const int brandWidth = withBrand ? static_cast<int>(std::lround(w * 4 / 10.0)) : 0;
    m_brand->setVisible(withBrand);
    m_brand->setGeometry(0, 0, brandWidth, h);
    m_column->setGeometry(brandWidth, 0, w - brandWidth, h);
    // Reads the column's size, so it has to follow the setGeometry() call above.
    layoutColumn();
}

void DesktopLoginLayout::layoutColumn()
{
    const int cw = m_column->width();
    const int ch = m_column->height();
    const QSize button = m_button->sizeHint();
    // In a column 600 by 700 with a button 30 high, the button's top is 660. The form's room is
    // then 576 by 636 from (12, 12), and the 456 wide form starts at x = 72.
    const int buttonTop = ch - kButtonBottom - button.height();
    m_button->setGeometry((cw - button.width()) / 2, buttonTop, button.width(), button.height());

    if (!m_form)
        return;
    const QRect room = QRect(0, 0, cw, std::max(0, buttonTop))
                           .adjusted(kFormMargin, kFormMargin, -kFormMargin, -kFormMargin);
    // The margins can make the room negative in a tiny column, so width and height are both held
    // at 0 or more.
    const int formWidth = std::max(0, std::min(kFormMaxWidth, room.width()));
    m_form->setGeometry(room.left() + (room.width() - formWidth) / 2, room.top(), formWidth,
                        std::max(0, room.height()));
}
