/*
 * Lays the pictures out as a horizontal strip and shows the part that m_offset, in pixels,
 * selects. Drags, page turns and resizes all change m_offset and then call placePages(), which
 * moves the page widgets and starts their fetches. m_index is the page settled on or being turned
 * to, so it can run ahead of m_offset during an animation. m_urls and m_pages run in parallel,
 * index for index.
 */
#include "app/components/picture_pager.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

#include "app/components/cached_network_image.h"
#include "app/utils/oss_image_util.h"

namespace {

// A grey ring with a quarter arc: shown while a picture is on its way (and for a picture without address).
void paintProgressRing(QPainter &painter, const QRect &box)
{
    const int side = std::min({box.width(), box.height(), 36});
    // Inset by 2 on each side so the 3-pixel pen stays inside the square: a side of 36 gives a
    // ring 32 wide.
    const QRectF ring(box.center().x() - side / 2.0 + 2, box.center().y() - side / 2.0 + 2, side - 4,
                      side - 4);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0xDD, 0xDD, 0xDD), 3));
    painter.drawEllipse(ring);
    painter.setPen(QPen(QColor(0x99, 0x99, 0x99), 3, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arcs in sixteenths of a degree, counterclockwise from 3 o'clock; this one starts
    // at 12 o'clock and runs clockwise to 3.
    painter.drawArc(ring, 90 * 16, -90 * 16);
    painter.restore();
}

// Pixels the mouse must move sideways before a press becomes a drag; below that the release counts
// as a tap.
constexpr int kDragSlop = 8;

} // namespace

PicturePager::PicturePager(QWidget *parent) : QWidget(parent), m_turn(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("PicturePager"));
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_turn->setEasingCurve(QEasingCurve::OutCubic);
    // Each animation step moves the strip itself, so a stopped turn leaves m_offset where it was
    // last drawn.
    connect(m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_offset = value.toDouble();
        placePages();
    });
}

void PicturePager::setUrls(const QStringList &urls)
{
    if (urls == m_urls)
        return;
    qDeleteAll(m_pages);
    m_pages.clear();
    m_urls = urls;
    for (qsizetype i = 0; i < m_urls.size(); ++i) {
        auto *page = new CachedNetworkImage(this);
        page->setFit(CachedNetworkImage::Fit::contain);
        page->setPlaceholder(paintProgressRing);
        page->setErrorWidget(CachedNetworkImage::brokenImageIcon());
        // Presses and moves over a picture go to the pager, which handles taps and drags.
        page->setAttribute(Qt::WA_TransparentForMouseEvents);
        page->show();
        m_pages << page;
    }
    // A running turn would go on steering towards an offset that belonged to the old pictures.
    m_turn->stop();
    // The place is kept where it still exists: index 4 with three new pictures becomes 2, and an
    // empty list gives 0.
    m_index = std::clamp(m_index, 0, std::max(0, count() - 1));
    m_offset = double(m_index) * width();
    placePages();
    update();
}

CachedNetworkImage *PicturePager::imageAt(int index) const
{
    return index >= 0 && index < m_pages.size() ? m_pages[index] : nullptr;
}

// Heights below 1 become 1. Until the first change the default height reaches a layout through
// sizeHint() and the fixed vertical policy.
void PicturePager::setPagerHeight(int height)
{
    if (height == m_height)
        return;
    m_height = std::max(1, height);
    setFixedHeight(m_height);
    updateGeometry();
}

QSize PicturePager::sizeHint() const
{
    // It takes the width it is given: asking for more would push a scroll area it lies in sideways.
    return {1, m_height};
}

// Moves m_index at once and lets m_offset follow, animated or in one jump. The signal is emitted
// only when the index differs, so springing back to the same page animates without it.
void PicturePager::setCurrentIndex(int index, bool animate)
{
    if (count() == 0)
        return;
    index = std::clamp(index, 0, count() - 1);
    const double target = double(index) * width();
    const bool changed = index != m_index;
    m_index = index;
    m_turn->stop();
    // With less than half a pixel to go, or a duration of 0, there is nothing to animate and the
    // strip is placed directly.
    if (animate && turnDurationMs > 0 && std::abs(target - m_offset) > 0.5) {
        m_turn->setDuration(turnDurationMs);
        m_turn->setStartValue(m_offset);
        m_turn->setEndValue(target);
        m_turn->start();
    } else {
        m_offset = target;
        placePages();
    }
    update();
    if (changed)
        emit currentIndexChanged(m_index);
}

void PicturePager::placePages()
{
    const int w = width();
    const qreal dpr = devicePixelRatioF();
    for (int i = 0; i < m_pages.size(); ++i) {
        CachedNetworkImage *page = m_pages[i];
        // With width 500 and offset 500, pages 0, 1 and 2 start at -500, 0 and 500, so page 1
        // fills the view.
        page->setGeometry(int(std::lround(i * double(w) - m_offset)), 0, w, height());
        // Decoded at the drawn width (the height follows the picture), once there is a width: a fetch
        // starts with the first real size, not with each step of the layout.
        if (w > 0) {
            page->setDecodeSize(QSize(int(std::lround(w * dpr)), 0));
            // The address is set only while the page has none, so the many calls during a drag do
            // not set it again. A picture with an empty address is skipped and keeps its
            // placeholder.
            if (page->url().isEmpty() && !m_urls[i].isEmpty())
                page->setUrl(OssImageUtil::convertUrl(m_urls[i], 1600, 80));
        }
    }
}

void PicturePager::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Offsets are in pixels of the old width, and so is the end value of a running turn. The turn
    // is dropped and the offset worked out anew: index 2 goes from 1000 to 1200 when the width
    // grows from 500 to 600.
    m_turn->stop();
    m_offset = double(m_index) * width();
    placePages();
}

void PicturePager::paintEvent(QPaintEvent *)
{
    // A single picture needs no dots.
    if (count() < 2)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Three pictures take 3 * 6 + 2 * 6 = 30 pixels, so at width 500 the first dot starts at x =
    // 235.
    const int total = count() * kDot + (count() - 1) * kDotGap;
    int x = (width() - total) / 2;
    const int y = height() - 12 - kDot;
    for (int i = 0; i < count(); ++i) {
        painter.setBrush(i == m_index ? QColor(0x00, 0x63, 0xFF) : QColor(0xCC, 0xCC, 0xCC));
        painter.drawEllipse(QRect(x, y, kDot, kDot));
        x += kDot + kDotGap;
    }
}

void PicturePager::keyPressEvent(QKeyEvent *event)
{
    // setCurrentIndex() clamps, so Left on the first page and Right on the last stay put.
    if (event->key() == Qt::Key_Left)
        setCurrentIndex(m_index - 1);
    else if (event->key() == Qt::Key_Right)
        setCurrentIndex(m_index + 1);
    else
        QWidget::keyPressEvent(event);
}

void PicturePager::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressed = true;
    m_dragging = false;
    m_pressPos = event->position().toPoint();
    m_turn->stop();
    // The drag counts from where the strip is now, even in the middle of a turn, so it does not
    // jump under the pointer.
    m_pressOffset = m_offset;
}

void PicturePager::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed)
        return;
    const int dx = event->position().toPoint().x() - m_pressPos.x();
    // Once a drag has begun the slop no longer applies: moving back near the press point keeps
    // dragging, and the release is no tap.
    if (!m_dragging && std::abs(dx) < kDragSlop)
        return;
    m_dragging = true;
    const double last = std::max(0, count() - 1) * double(width());
    // Moving the pointer left raises the offset. The clamp stops the strip at the first and last
    // page.
    m_offset = std::clamp(m_pressOffset - dx, 0.0, last);
    placePages();
}

void PicturePager::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressed || event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    m_pressed = false;
    if (!m_dragging) {
        if (count() > 0)
            emit tapped(m_index);
        return;
    }
    m_dragging = false;
    // A drag past a fifth of the width turns the page; a shorter one springs back.
    const double moved = m_offset - double(m_index) * width();
    int target = m_index;
    // At width 500 and index 1, a drag 120 to the left gives moved = 120, above 100, and turns to
    // page 2. A longer drag still turns only one page from m_index.
    if (moved > width() / 5.0)
        target = m_index + 1;
    else if (moved < -width() / 5.0)
        target = m_index - 1;
    setCurrentIndex(target);
}
