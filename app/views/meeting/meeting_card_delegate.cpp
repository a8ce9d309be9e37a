/*
 * Draws the lobby's list, where a date row and meeting cards share one view. layoutRow decides the
 * kind of row from the model and expresses it through the regions it adds; paintRow then tells the
 * kinds apart by those regions, "date" or "card", and not by asking the model again. A row of
 * neither kind gets an empty layout and is left unpainted.
 */
#include "app/views/meeting/meeting_card_delegate.h"

#include <QPainter>
#include <QPainterPath>

#include "app/theme/theme_manager.h"
#include "app/views/meeting/meeting_list_model.h"
#include "app/views/meeting/meeting_row_text.h"

namespace {

const QColor kCardAccent(0x00, 0x63, 0xFF);
const QColor kMeetingCardGrey(0x99, 0x99, 0x99);
constexpr int kCardMargin = 16;
constexpr int kCardBadgeWidth = 72;
constexpr int kCardBadgeHeight = 30;

// A small calendar: a frame, its top band and two rings.
void drawCalendar(QPainter *painter, const QRectF &box)
{
    painter->setPen(QPen(kCardAccent, 1.5));
    painter->setBrush(Qt::NoBrush);
    // The inset keeps the 1.5 wide stroke inside the box and leaves room above for the rings. For
    // a 16 by 16 box at 0,0 the frame runs from 1,3 to 15,15, the band lies at 7.5 and the rings
    // stand at x 5 and 11.
    const QRectF frame = box.adjusted(1, 3, -1, -1);
    painter->drawRoundedRect(frame, 2.5, 2.5);
    painter->drawLine(QPointF(frame.left(), frame.top() + 4.5), QPointF(frame.right(), frame.top() + 4.5));
    painter->drawLine(QPointF(frame.left() + 4, box.top() + 1), QPointF(frame.left() + 4, frame.top() + 2));
    painter->drawLine(QPointF(frame.right() - 4, box.top() + 1), QPointF(frame.right() - 4, frame.top() + 2));
    // The day mark is filled without an outline. The pen and brush stay changed on return, so the
    // caller has to restore the painter.
    painter->setPen(Qt::NoPen);
    painter->setBrush(kCardAccent);
    painter->drawRect(QRectF(frame.left() + 3, frame.top() + 7, 3, 3));
}

} // namespace

MeetingCardDelegate::MeetingCardDelegate(QObject *parent) : RowDelegate(parent) {}

int MeetingCardDelegate::rowHeight(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    // Heights differ by row kind, so a view using this delegate must not assume uniform item
    // sizes.
    return MeetingListModel::isDateRow(index) ? kDateRowHeight : kCardRowHeight;
}

RowLayout MeetingCardDelegate::layoutRow(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    RowLayout layout;
    const QRect row = option.rect;
    if (MeetingListModel::isDateRow(index)) {
        layout.add(QStringLiteral("calendar"), QRect(row.left() + kCardMargin, row.center().y() - 8, 16, 16));
        // The text starts 24 after the margin: 16 for the icon and a gap of 8. The same 24 comes
        // off the width, so a row 375 wide leaves 319 and keeps its right margin.
        layout.add(
            QStringLiteral("date"),
            QRect(row.left() + kCardMargin + 24, row.top(), row.width() - 2 * kCardMargin - 24, row.height()),
            index.data(Qt::DisplayRole).toString());
        return layout;
    }
    // The empty layout also means that such a row has no region to click.
    if (!MeetingListModel::recordAt(index))
        return layout;
    // The inset of 6 above and below leaves 12 between neighbouring cards.
    const QRect card = row.adjusted(kCardMargin, 6, -kCardMargin, -6);
    layout.add(QStringLiteral("card"), card);
    const int textLeft = card.left() + 14;
    // Takes off the inner padding on both sides, the badge and a gap. A row 375 wide has a card of
    // 343, which leaves 343 - 28 - 72 - 10 = 233 for text.
    const int textWidth = card.width() - 28 - kCardBadgeWidth - 10;
    layout.add(QStringLiteral("title"), QRect(textLeft, card.top() + 10, textWidth, 24),
               index.data(Qt::DisplayRole).toString());
    layout.add(QStringLiteral("detail"), QRect(textLeft, card.top() + 36, textWidth, 18),
               index.data(MeetingListModel::DetailRole).toString());
    layout.add(QStringLiteral("status"), QRect(textLeft, card.top() + 58, textWidth, 18),
               index.data(MeetingListModel::StatusRole).toString());
    // The badge is placed from the card's right edge and centred on its height. In the same row it
    // starts at 358 - 14 - 72 = 272, while the text ends at 262.
    layout.add(QStringLiteral("badge"),
               QRect(card.right() - 14 - kCardBadgeWidth, card.center().y() - kCardBadgeHeight / 2, kCardBadgeWidth,
                     kCardBadgeHeight),
               index.data(MeetingListModel::BadgeRole).toString());
    return layout;
}

void MeetingCardDelegate::paintRow(QPainter *painter, const QStyleOptionViewItem &option,
                                   const QModelIndex &index, const RowLayout &layout) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (layout.contains(QStringLiteral("date"))) {
        drawCalendar(painter, layout.rect(QStringLiteral("calendar")));
        meeting_rows::drawRegionText(painter, layout, QStringLiteral("date"), kMeetingCardGrey, 14,
                                     QFont::Normal);
        // Each way out of this method has to undo the save above, or the changed pen, brush and
        // hints would carry over into later rows.
        painter->restore();
        return;
    }
    if (!layout.contains(QStringLiteral("card"))) {
        painter->restore();
        return;
    }
    QPainterPath card;
    card.addRoundedRect(QRectF(layout.rect(QStringLiteral("card"))), 10, 10);
    // The colour is asked for at each paint, so a theme change shows with the next repaint.
    painter->fillPath(card, ThemeManager::currentCardColor());
    meeting_rows::drawRegionText(painter, layout, QStringLiteral("title"),
                                 option.palette.color(QPalette::Text), 16, QFont::DemiBold);
    meeting_rows::drawRegionText(painter, layout, QStringLiteral("detail"), kMeetingCardGrey, 12,
                                 QFont::Normal);
    meeting_rows::drawRegionText(painter, layout, QStringLiteral("status"), kCardAccent, 12, QFont::Normal);
    // Read while painting because it affects the colour alone; the badge keeps its place and size
    // either way.
    const bool joinable = index.data(MeetingListModel::JoinableRole).toBool();
    QPainterPath badge;
    badge.addRoundedRect(QRectF(layout.rect(QStringLiteral("badge"))), kCardBadgeHeight / 2.0,
                         kCardBadgeHeight / 2.0);
    // Blue marks a meeting that can be joined. A running meeting without a code stays grey, even
    // though its label comes from the status.
    painter->fillPath(badge, joinable ? kCardAccent : kMeetingCardGrey);
    meeting_rows::drawRegionText(painter, layout, QStringLiteral("badge"), Qt::white, 13, QFont::Medium,
                                 Qt::AlignCenter);
    painter->restore();
}
