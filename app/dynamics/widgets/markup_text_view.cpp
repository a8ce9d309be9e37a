/*
 * Shows marked-up text and turns mouse and keyboard input into taps on tokens or a selection kept
 * in raw offsets. Painting, hit testing and selection read currentLayout(), which rebuilds the
 * cached layout when the width differs or relayout() has marked it stale. A left press sets
 * m_pressAt; with selection on, moving far enough turns it into a drag that selects from m_anchor.
 * A release without a drag goes to the token under it or emits tapped().
 */
#include "app/dynamics/widgets/markup_text_view.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "app/dynamics/widgets/custom_text_selection_controls.h"
#include "app/styles/font_size_provider.h"
#include "app/theme/theme_manager.h"
#include "l10n/s.h"

SpecialTextView::SpecialTextView(QWidget *parent) : QWidget(parent), m_builder(this)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Makes the parent's layout ask heightForWidth(), since wrapped text grows taller as the
    // widget narrows.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(&FontSizeProvider::instance(), &FontSizeProvider::changed, this, &SpecialTextView::relayout);
    // A layout fixes its colours when it is built, so a theme change needs a new one. A style set
    // through setTextStyle() does not depend on the theme and is left alone.
    if (ThemeManager *theme = ThemeManager::instance()) {
        connect(theme, &ThemeManager::changed, this, [this] {
            if (!m_style)
                relayout();
        });
    }
}

SpecialTextStyle SpecialTextView::defaultStyle()
{
    SpecialTextStyle style;
    const ThemeManager *theme = ThemeManager::instance();
    // Alpha 222 of 255 is about 87 %. Without a theme manager the light theme's colour is used.
    style.color = theme && theme->isDark() ? QColor(255, 255, 255, 222) : QColor(0, 0, 0, 222);
    style.size = 16;
    return style;
}

void SpecialTextView::setText(const QString &raw)
{
    if (raw == m_raw)
        return;
    m_raw = raw;
    // The old offsets belong to the old text and could lie beyond the end of the new one.
    m_selectionStart = m_selectionEnd = 0;
    relayout();
}

void SpecialTextView::setTextStyle(std::optional<SpecialTextStyle> style)
{
    m_style = style;
    relayout();
}

SpecialTextStyle SpecialTextView::textStyle() const
{
    return m_style.value_or(defaultStyle());
}

void SpecialTextView::setMaxLines(int lines)
{
    if (lines == m_maxLines)
        return;
    m_maxLines = std::max(0, lines);
    relayout();
}

void SpecialTextView::setSelectionEnabled(bool enabled)
{
    m_selectionEnabled = enabled;
    // Key events arrive only with focus, so copying by keyboard depends on a click being able to
    // give it.
    setFocusPolicy(enabled ? Qt::ClickFocus : Qt::NoFocus);
    if (!enabled)
        setSelection(0, 0);
}

void SpecialTextView::setSelection(int rawStart, int rawEnd)
{
    const SpecialTextLayout &laid = currentLayout();
    const int length = static_cast<int>(m_raw.size());
    int start = std::clamp(std::min(rawStart, rawEnd), 0, length);
    int end = std::clamp(std::max(rawStart, rawEnd), 0, length);
    // Whole tokens only.
    start = laid.shownToRaw(laid.rawToShown(start), SpecialTextLayout::Snap::start);
    // The start has already moved back to the edge of a token it fell into; an end strictly inside
    // one moves on to that token's end. With a token at raw 4 to 10, a range of 6 to 8 becomes 4
    // to 10.
    for (const SpecialTextSpan &span : laid.spans()) {
        if (span.isToken() && end > span.rawStart && end < span.rawEnd())
            end = span.rawEnd();
    }
    m_selectionStart = start;
    m_selectionEnd = std::max(start, end);
    update();
}

void SpecialTextView::copySelection()
{
    CustomTextSelectionControls::handleCopy(*this);
}

TextEditingValue SpecialTextView::textEditingValue() const
{
    TextEditingValue value;
    value.text = m_raw;
    value.selectionStart = m_selectionStart;
    value.selectionEnd = m_selectionEnd;
    return value;
}

void SpecialTextView::userUpdateTextEditingValue(const TextEditingValue &) {}

SpecialTextLayout SpecialTextView::layoutFor(int width) const
{
    return SpecialTextLayout::of(m_raw, textStyle(), std::max(1, width), font(), m_maxLines);
}

// The returned reference is to the cache itself, so a later rebuild replaces the content behind
// it.
const SpecialTextLayout &SpecialTextView::currentLayout() const
{
    const int width = std::max(1, this->width());
    if (m_layoutWidth != width || m_layout.isNull()) {
        m_layout = layoutFor(width);
        m_layoutWidth = width;
    }
    return m_layout;
}

// Only marks the cache as stale; the next reader builds the layout. updateGeometry() is needed
// because the height may change too, and the parent's layout would otherwise keep the old one.
void SpecialTextView::relayout()
{
    m_layoutWidth = -1;
    updateGeometry();
    update();
}

int SpecialTextView::heightForWidth(int width) const
{
    if (width == m_layoutWidth && !m_layout.isNull())
        return qRound(m_layout.size().height());
    // Other widths are laid out in a temporary, so a parent trying several widths does not push
    // out the layout of the current one.
    return qRound(layoutFor(width).size().height());
}

QSize SpecialTextView::sizeHint() const
{
    // At a width of 0 or 1 the text would wrap into a very tall strip, so the hint assumes 320
    // there.
    const int width = this->width() > 1 ? this->width() : 320;
    return QSize(width, heightForWidth(width));
}

QSize SpecialTextView::minimumSizeHint() const
{
    // The height follows the width (heightForWidth); a minimum taken at some narrow width would be huge.
    return QSize(0, 0);
}

void SpecialTextView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    currentLayout().draw(&painter, QPointF(0, 0), m_selectionStart, m_selectionEnd,
                         palette().color(QPalette::Highlight), palette().color(QPalette::HighlightedText));
}

void SpecialTextView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressAt = event->position().toPoint();
    m_dragging = false;
    if (m_selectionEnabled) {
        // The anchor is snapped to a token's edge, so the empty range set here stays empty; one
        // inside a token would widen to the whole token.
        m_anchor = currentLayout().rawPositionAt(event->position(), SpecialTextLayout::Snap::nearest);
        setSelection(m_anchor, m_anchor);
    }
    event->accept();
}

void SpecialTextView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressAt || !m_selectionEnabled)
        return;
    // The distance adds both axes: 2 across and 1 down is 3 and still a click, 2 and 2 is 4 and
    // starts a drag. Once dragging, the limit no longer applies, so the selection can shrink back
    // to the anchor.
    if (!m_dragging && (event->position().toPoint() - *m_pressAt).manhattanLength() < 4)
        return;
    m_dragging = true;
    const SpecialTextLayout &laid = currentLayout();
    // This position only tells on which side of the anchor the pointer is; the moving end is then
    // looked up again with the snap for that side.
    const int here = laid.rawPositionAt(event->position(), SpecialTextLayout::Snap::nearest);
    // The end that moves away from the anchor takes a token it cuts into whole.
    const int moving = laid.rawPositionAt(event->position(), here < m_anchor ? SpecialTextLayout::Snap::start
                                                                             : SpecialTextLayout::Snap::end);
    setSelection(m_anchor, moving);
    event->accept();
}

void SpecialTextView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressAt) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const bool wasDrag = m_dragging;
    m_pressAt.reset();
    m_dragging = false;
    event->accept();
    // With selection off m_dragging is never set, so a release after a long move still counts as a
    // tap.
    if (wasDrag)
        return;
    if (const auto span = currentLayout().tappableSpanAt(event->position())) {
        m_builder.onTap(currentLayout().spans().at(*span));
        return;
    }
    emit tapped();
}

void SpecialTextView::keyPressEvent(QKeyEvent *event)
{
    if (m_selectionEnabled && event->matches(QKeySequence::Copy)) {
        copySelection();
        event->accept();
        return;
    }
    if (m_selectionEnabled && event->matches(QKeySequence::SelectAll)) {
        // The selection is in raw offsets, so the raw length covers the whole text, including what
        // a line limit hides.
        setSelection(0, static_cast<int>(m_raw.size()));
        event->accept();
        return;
    }
    // Keys not used here go to the base class, which lets them travel on to the parent.
    QWidget::keyPressEvent(event);
}

void SpecialTextView::contextMenuEvent(QContextMenuEvent *event)
{
    if (!m_selectionEnabled) {
        QWidget::contextMenuEvent(event);
        return;
    }
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("specialTextMenu"));
    // popup() returns at once and the menu outlives this call, so it deletes itself when closed;
    // if the view goes first, it takes the menu along as its child.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *copy = menu->addAction(S::current()->long_click_msg_copy());
    copy->setEnabled(m_selectionStart != m_selectionEnd);
    connect(copy, &QAction::triggered, this, &SpecialTextView::copySelection);
    // Not exec(): the menu must not run an event loop of its own.
    menu->popup(event->globalPos());
    event->accept();
}

void SpecialTextView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The cache needs no reset: a new width no longer matches m_layoutWidth, so the next reader
    // rebuilds it, while a change of height alone keeps it.
    update();
}
