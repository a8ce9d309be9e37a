/*
 * Lays out and paints one row of the past meetings list and keeps track of which row is held down.
 * layoutRow turns the row's rectangle and model roles into named regions, and paintRow draws the
 * regions it is handed, so whether a row offers its minutes is decided in layoutRow alone.
 * editorEvent records the pressed index, which paintRow compares with its own, and asks the view
 * to repaint whenever it sets or clears it.
 */
#include "app/views/meeting/history_meeting_cell_delegate.h"

#include <QAbstractItemView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "app/views/meeting/history_meeting_list_model.h"
#include "app/views/meeting/meeting_row_text.h"
#include "l10n/s.h"

namespace {

const QColor kHistoryGrey(0x99, 0x99, 0x99);
const QColor kHistoryBlue(0x00, 0x63, 0xFF);
constexpr int kHistoryMargin = 16;
constexpr int kHistorySummaryWidth = 72;
constexpr int kHistorySummaryHeight = 26;

} // namespace

HistoryMeetingCellDelegate::HistoryMeetingCellDelegate(QObject *parent) : RowDelegate(parent)
{
    // The fixed offsets in layoutRow rely on this height: the last text region ends 74 pixels
    // below the top of the 86. The page also tells its view that items have one size.
    setUniformRowHeight(kRowHeight);
}

RowLayout HistoryMeetingCellDelegate::layoutRow(const QStyleOptionViewItem &option,
                                                const QModelIndex &index) const
{
    RowLayout layout;
    const QRect row = option.rect;
    const bool hasSummary = index.data(HistoryMeetingListModel::HasSummaryRole).toBool();
    const int left = row.left() + kHistoryMargin;
    // The text gives way to the button when there is one. A row 375 wide leaves 343 for text, or
    // 343 - 82 = 261 with a summary.
    const int width = row.width() - 2 * kHistoryMargin - (hasSummary ? kHistorySummaryWidth + 10 : 0);
    layout.add(QStringLiteral("code"), QRect(left, row.top() + 10, width, 18),
               index.data(HistoryMeetingListModel::CodeRole).toString());
    layout.add(QStringLiteral("name"), QRect(left, row.top() + 30, width, 24),
               index.data(Qt::DisplayRole).toString());
    layout.add(QStringLiteral("detail"), QRect(left, row.top() + 56, width, 18),
               index.data(HistoryMeetingListModel::DetailRole).toString());
    // Leaving the region out, rather than adding it empty, is what tells paintRow to draw no
    // button. QRect::right() is the last pixel inside, so in a row 375 wide starting at 0 the
    // button begins at 374 - 16 - 72 = 286, clear of the text that ends at 276.
    if (hasSummary)
        layout.add(QStringLiteral("summary"),
                   QRect(row.right() - kHistoryMargin - kHistorySummaryWidth,
                         row.center().y() - kHistorySummaryHeight / 2, kHistorySummaryWidth,
                         kHistorySummaryHeight),
                   S::current()->meeting_summary());
    return layout;
}

void HistoryMeetingCellDelegate::paintRow(QPainter *painter, const QStyleOptionViewItem &option,
                                          const QModelIndex &index, const RowLayout &layout) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // An invalid index means that no row is held.
    if (m_pressed.isValid() && m_pressed == index) {
        QColor shade = option.palette.color(QPalette::Text);
        // A faint tint of the palette's text colour shows on light and dark backgrounds alike.
        shade.setAlphaF(0.08);
        painter->fillRect(option.rect, shade);
    }
    meeting_rows::drawRegionText(painter, layout, QStringLiteral("code"), kHistoryGrey, 12, QFont::Normal);
    meeting_rows::drawRegionText(painter, layout, QStringLiteral("name"),
                                 option.palette.color(QPalette::Text), 16, QFont::Bold);
    meeting_rows::drawRegionText(painter, layout, QStringLiteral("detail"), kHistoryGrey, 12, QFont::Normal);
    if (layout.contains(QStringLiteral("summary"))) {
        QPainterPath button;
        // A radius of half the height, 13, makes the ends full half circles.
        button.addRoundedRect(QRectF(layout.rect(QStringLiteral("summary"))), kHistorySummaryHeight / 2.0,
                              kHistorySummaryHeight / 2.0);
        painter->setPen(QPen(kHistoryBlue, 1));
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(button);
        meeting_rows::drawRegionText(painter, layout, QStringLiteral("summary"), kHistoryBlue, 12,
                                     QFont::Normal, Qt::AlignCenter);
    }
    QColor line = option.palette.color(QPalette::Text);
    line.setAlphaF(0.08);
    painter->setPen(line);
    // The separator lies on the row's last pixel line, inside its own rectangle, so the next row
    // does not paint over it.
    painter->drawLine(QPoint(option.rect.left() + kHistoryMargin, option.rect.bottom()),
                      QPoint(option.rect.right() - kHistoryMargin, option.rect.bottom()));
    painter->restore();
}

bool HistoryMeetingCellDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                                             const QStyleOptionViewItem &option, const QModelIndex &index)
{
    const auto repaint = [&option](const QModelIndex &) {
        // The style option carries the widget as const, hence the cast. Updating the whole
        // viewport also covers a row that was shaded before, so the index is not needed.
        if (auto *view = qobject_cast<QAbstractItemView *>(const_cast<QWidget *>(option.widget)))
            view->viewport()->update();
    };
    if (event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        // The persistent index follows its row when others are inserted above it and turns invalid
        // on a model reset, so the shade cannot jump to another meeting.
        m_pressed = index;
        repaint(index);
    } else if (event->type() == QEvent::MouseButtonRelease && m_pressed.isValid()) {
        // Cleared whichever row or button the release belongs to, since the pointer may have moved
        // off the pressed row.
        m_pressed = QPersistentModelIndex();
        repaint(index);
    }
    // The base class still gets each event, so tracking the press does not swallow clicks.
    return RowDelegate::editorEvent(event, model, option, index);
}
