/*
 * Keeps a fractional position over a column of pages and holds widgets only for the pages around
 * it. Drags, jumps and animation ticks all go through setPosition, which clamps the value, lets
 * syncPages create, reuse or delete pages, and emits positionChanged; report then emits
 * pageChanged when the index is new. m_target holds the destination of a running animation and is
 * -1 otherwise, so code that stops the animation also has to reset it. Dragging reports the
 * rounded page as it changes, an animation only its destination.
 */
#include "app/components/vertical_pager.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/process_state.h"

PROCESS_STATE_RESET("VerticalPager animation",
                    [] { VerticalPager::animationMs = VerticalPager::kAnimationMs; });

VerticalPager::VerticalPager(QWidget *parent) : QWidget(parent), m_animation(new QVariantAnimation(this))
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    m_animation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        // The value can also change while the start and end values are being set; those changes
        // must not move the pages.
        if (m_animation->state() == QAbstractAnimation::Running)
            setPosition(value.toDouble(), false);
    });
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        // m_target is cleared before any signal goes out, so a slot that starts another animation
        // does not have its target wiped.
        const int target = m_target;
        m_target = -1;
        setPosition(target, false);
        report(target);
    });
}

VerticalPager::~VerticalPager()
{
    m_animation->stop();
}

void VerticalPager::setBuilder(Builder builder)
{
    m_builder = std::move(builder);
    rebuild();
}

void VerticalPager::setPageCount(int count)
{
    m_count = std::max(0, count);
    if (m_count == 0) {
        m_animation->stop();
        m_target = -1;
        m_position = 0;
        m_reported = 0;
        syncPages();
        return;
    }
    if (m_target >= m_count) {
        m_animation->stop();
        m_target = -1;
    }
    // Shrinking from 5 pages to 3 while on page 4 moves to page 2 and reports it.
    if (m_position > m_count - 1) {
        setPosition(m_count - 1, false);
        report(m_count - 1);
    } else {
        syncPages();
    }
}

int VerticalPager::clampIndex(int index) const
{
    return std::clamp(index, 0, std::max(0, m_count - 1));
}

int VerticalPager::roundedPosition() const
{
    return clampIndex(int(std::lround(m_position)));
}

bool VerticalPager::isAnimating() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

void VerticalPager::animateToPage(int index, int durationMs)
{
    if (m_count == 0)
        return;
    index = clampIndex(index);
    // Stopping before the end emits no finished signal, so the abandoned target is not reported.
    m_animation->stop();
    if (durationMs < 0)
        durationMs = animationMs;
    if (durationMs == 0 || std::abs(m_position - index) < 1e-9) {
        m_target = -1;
        setPosition(index, false);
        report(index);
        return;
    }
    m_target = index;
    m_animation->setDuration(durationMs);
    m_animation->setStartValue(m_position);
    m_animation->setEndValue(double(index));
    m_animation->start();
}

void VerticalPager::nextPage(int durationMs)
{
    animateToPage(roundedPosition() + 1, durationMs);
}

void VerticalPager::jumpToPage(int index)
{
    if (m_count == 0)
        return;
    m_animation->stop();
    m_target = -1;
    setPosition(clampIndex(index), true);
}

void VerticalPager::setPosition(double position, bool reportRounded)
{
    position = std::clamp(position, 0.0, double(std::max(0, m_count - 1)));
    const bool moved = position != m_position;
    m_position = position;
    // Pages are synced before the signals, so a slot can already look up the new page with pageAt.
    syncPages();
    if (moved)
        emit positionChanged(m_position);
    if (reportRounded)
        report(roundedPosition());
}

void VerticalPager::report(int index)
{
    if (m_count == 0 || index == m_reported)
        return;
    m_reported = index;
    emit pageChanged(index);
}

QWidget *VerticalPager::pageAt(int index) const
{
    const auto it = m_pages.find(index);
    return it == m_pages.end() ? nullptr : it->second;
}

QList<int> VerticalPager::builtPages() const
{
    QList<int> out;
    for (const auto &entry : m_pages)
        out << entry.first;
    return out;
}

void VerticalPager::rebuild()
{
    auto pages = std::move(m_pages);
    m_pages.clear();
    for (auto &[index, page] : pages)
        delete page;
    syncPages();
}

void VerticalPager::reindex(const std::function<int(QWidget *)> &indexOf, int page)
{
    m_animation->stop();
    m_target = -1;
    auto pages = std::move(m_pages);
    m_pages.clear();
    for (auto &[index, widget] : pages) {
        const int moved = indexOf(widget);
        // Indexes are checked against m_count, so the new page count must be set first. When two
        // widgets claim one index, the one with the lower old index keeps it.
        if (moved < 0 || moved >= m_count || m_pages.count(moved))
            delete widget;
        else
            m_pages.emplace(moved, widget);
    }
    m_position = clampIndex(page);
    m_reported = clampIndex(page);
    syncPages();
}

void VerticalPager::syncPages()
{
    // At position 2.4 of ten pages the centre is 2 and pages 1 to 3 are kept; at 2.5 it becomes 3,
    // page 1 leaves and page 4 is needed.
    const int centre = roundedPosition();
    const int first = m_count == 0 ? 0 : std::max(0, centre - 1);
    // -1 puts last below first, so with no pages each built one leaves and none is made.
    const int last = m_count == 0 ? -1 : std::min(m_count - 1, centre + 1);
    std::vector<QWidget *> leaving;
    for (auto it = m_pages.begin(); it != m_pages.end();) {
        if (it->first < first || it->first > last) {
            leaving.push_back(it->second);
            it = m_pages.erase(it);
        } else {
            ++it;
        }
    }
    if (m_builder) {
        for (int index = first; index <= last; ++index) {
            if (m_pages.count(index))
                continue;
            // A page that left turns into this one when it can: it keeps its parent and its children.
            QWidget *page = nullptr;
            // A spare the rebinder refuses is deleted and the next one tried; the builder is used
            // when none is left.
            while (!page && !leaving.empty() && m_rebinder) {
                QWidget *spare = leaving.back();
                leaving.pop_back();
                if (m_rebinder(spare, index))
                    page = spare;
                else
                    delete spare;
            }
            if (page) {
                m_pages.emplace(index, page);
                continue;
            }
            page = m_builder(index);
            if (!page)
                continue;
            page->setParent(this);
            m_pages.emplace(index, page);
            page->show();
        }
    }
    for (QWidget *page : leaving)
        delete page;
    layoutPages();
}

void VerticalPager::layoutPages()
{
    // At position 1.5 and height 600, page 1 sits at y -300 and page 2 at 300.
    for (auto &[index, page] : m_pages)
        page->setGeometry(0, int(std::lround((index - m_position) * height())), width(), height());
}

void VerticalPager::resizeEvent(QResizeEvent *)
{
    layoutPages();
}

void VerticalPager::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_count == 0)
        return QWidget::mousePressEvent(event);
    m_animation->stop();
    m_target = -1;
    m_dragging = true;
    m_pressY = event->position().y();
    m_pressPosition = m_position;
}

void VerticalPager::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging || height() <= 0)
        return QWidget::mouseMoveEvent(event);
    // Dragging up by 300 pixels in a height of 600 adds half a page. It is measured from the
    // press, so rounding errors do not build up over the moves.
    setPosition(m_pressPosition + (m_pressY - event->position().y()) / height(), true);
}

void VerticalPager::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return QWidget::mouseReleaseEvent(event);
    m_dragging = false;
    if (std::abs(event->position().y() - m_pressY) < kTapSlop && m_position == m_pressPosition) {
        emit tapped(event->position().toPoint());
        // A press that stopped an animation half way still ends on a page.
        if (m_position != std::round(m_position))
            animateToPage(roundedPosition());
        return;
    }
    animateToPage(roundedPosition());
}

void VerticalPager::wheelEvent(QWheelEvent *event)
{
    const int delta = event->angleDelta().y();
    if (delta == 0 || m_count == 0 || m_dragging)
        return;
    // Counting from the running target lets quick steps add up: a second notch during a move from
    // 0 to 1 heads for page 2.
    const int from = m_target >= 0 ? m_target : roundedPosition();
    animateToPage(from + (delta < 0 ? 1 : -1));
    event->accept();
}

void VerticalPager::keyPressEvent(QKeyEvent *event)
{
    if (m_count == 0 || (event->key() != Qt::Key_Down && event->key() != Qt::Key_Up))
        return QWidget::keyPressEvent(event);
    const int from = m_target >= 0 ? m_target : roundedPosition();
    // Up on page 0 asks for -1, which animateToPage clamps back to 0.
    animateToPage(from + (event->key() == Qt::Key_Down ? 1 : -1));
}
