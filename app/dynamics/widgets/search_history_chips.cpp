/*
 * Flows keywords into rounded chips, left to right with wrapping, then paints them and maps clicks
 * back to keywords. One layout pass yields a rectangle per keyword at the same index; setChips and
 * resizeEvent cache the result, and painting, hit testing and the rectangle getters read that
 * cache. Height queries run the same pass for a proposed width without touching the cache, so a
 * parent layout can probe widths freely. Measuring, eliding and drawing share one font, so
 * measured widths match the drawn text.
 */
#include "app/dynamics/widgets/search_history_chips.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "app/theme/theme_manager.h"

namespace {

// A chip never grows wider than this; longer keywords are elided.
constexpr int kSearchChipMaxText = 220;

QFont searchChipFont()
{
    QFont font;
    font.setPixelSize(14);
    return font;
}

} // namespace

SearchHistoryChips::SearchHistoryChips(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("searchHistoryChips"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setCursor(Qt::PointingHandCursor);
}

void SearchHistoryChips::setChips(const QStringList &keywords, bool editMode)
{
    m_keywords = keywords;
    m_editMode = editMode;
    // Chip widths depend on both the keywords and the edit mode, so both are stored first. The
    // rectangles are rebuilt here because an unchanged widget width brings no resize event.
    m_rects = layoutFor(width());
    updateGeometry();
    update();
}

QString SearchHistoryChips::shownText(const QString &keyword) const
{
    return QFontMetrics(searchChipFont()).elidedText(keyword, Qt::ElideRight, kSearchChipMaxText);
}

int SearchHistoryChips::chipWidth(const QString &keyword) const
{
    const int text = QFontMetrics(searchChipFont()).horizontalAdvance(shownText(keyword));
    // A text of 50 px gives a chip of 74 px, or 96 px in edit mode, where 6 px separate the text
    // from the cross.
    return 2 * kPadding + text + (m_editMode ? kCross + 6 : 0);
}

std::vector<QRect> SearchHistoryChips::layoutFor(int width, int *height) const
{
    std::vector<QRect> rects;
    int x = 0;
    int y = 0;
    for (const QString &keyword : m_keywords) {
        const int w = std::min(chipWidth(keyword), std::max(1, width));
        // A chip that starts a row is never wrapped, which avoids empty rows. At width 200, chips
        // of 90, 90 and 60 start at x 0 and 100, then the third at x 0, y 40.
        if (x > 0 && x + w > width) {
            x = 0;
            y += kChipHeight + kGap;
        }
        rects.emplace_back(x, y, w, kChipHeight);
        x += w + kGap;
    }
    if (height)
        *height = rects.empty() ? 0 : y + kChipHeight;
    return rects;
}

int SearchHistoryChips::heightForWidth(int width) const
{
    int height = 0;
    layoutFor(width, &height);
    return height;
}

QSize SearchHistoryChips::sizeHint() const
{
    return QSize(300, heightForWidth(std::max(300, width())));
}

QRect SearchHistoryChips::chipRect(int i) const
{
    return i >= 0 && i < int(m_rects.size()) ? m_rects[size_t(i)] : QRect();
}

QRect SearchHistoryChips::crossRect(int i) const
{
    const QRect chip = chipRect(i);
    if (!m_editMode || chip.isNull())
        return {};
    // QRect::right() is left + width - 1, hence the + 1. In a chip spanning x 0 to 99 the cross
    // starts at 72 and leaves exactly kPadding to its right.
    return QRect(chip.right() - kPadding - kCross + 1, chip.center().y() - kCross / 2, kCross, kCross);
}

void SearchHistoryChips::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_rects = layoutFor(width());
}

void SearchHistoryChips::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    for (int i = 0; i < int(m_rects.size()); ++i) {
        if (!m_rects[size_t(i)].contains(at))
            continue;
        const QString keyword = m_keywords.at(i);
        if (!m_editMode)
            emit chipTapped(keyword);
        else if (crossRect(i).adjusted(-4, -4, 4, 4).contains(at))
            emit deleteTapped(keyword);
        return;
    }
}

void SearchHistoryChips::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor fill = ThemeManager::currentCardColor();
    const QColor text = ThemeManager::currentTextColor();
    painter.setFont(searchChipFont());
    for (int i = 0; i < int(m_rects.size()); ++i) {
        const QRect chip = m_rects[size_t(i)];
        QPainterPath path;
        path.addRoundedRect(QRectF(chip), kChipHeight / 2.0, kChipHeight / 2.0);
        painter.fillPath(path, fill);
        painter.setPen(text);
        QRect label = chip.adjusted(kPadding, 0, -kPadding, 0);
        if (m_editMode)
            label.setRight(crossRect(i).left() - 6);
        painter.drawText(label, Qt::AlignVCenter | Qt::AlignLeft, shownText(m_keywords.at(i)));
        if (m_editMode) {
            painter.setPen(QColor(0x99, 0x99, 0x99));
            painter.drawText(crossRect(i), Qt::AlignCenter, QStringLiteral("✕"));
        }
    }
}
