/*
 * Draws a live room's chat as wrapped text bubbles over the controller's list of lines. An entity
 * is first turned into a display item with its text and grey prefix, and the delegate lays that
 * out with QTextLayout both to measure a row and to paint it. The model copies no lines: it keeps
 * a row count and reads each line from the controller on demand, so sync() has to follow a change
 * of that list before views learn of it.
 */
#include "app/views/live/view/live_chat_view.h"

#include <QListView>
#include <QPainter>
#include <QTextLayout>

#include "app/views/live/controller/live_controller.h"
#include "l10n/s.h"

namespace live {

namespace {

// The padding counts within this share: a list 300 px wide allows a bubble of 240 px and text of
// 224 px.
constexpr double kMaxWidthShare = 0.8;

// Lays `item` out in lines no wider than `width`; answers the size it takes.
QSizeF layOutChatLine(QTextLayout &layout, const LiveChatItem &item, const QFont &font, int width)
{
    // A sixth-of-an-em space stands for the gap; it is drawn, never part of the line's text.
    const QString shown =
        item.gap ? item.text.left(item.greyLength) + QChar(0x2006) + item.text.mid(item.greyLength)
                 : item.text;
    // The inserted space belongs to the grey run, so the white run starts exactly at the content.
    // For "Ann:" and "hi", grey covers 5 of the 7 characters and white the last 2.
    const int grey = item.greyLength + (item.gap ? 1 : 0);
    layout.setText(shown);
    layout.setFont(font);
    QTextOption option;
    // A word too long for one line is split anywhere, so unbroken text cannot run out of the
    // bubble.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QTextCharFormat greyFormat;
    greyFormat.setForeground(QColor(0xDD, 0xDD, 0xDD));
    QTextCharFormat white;
    white.setForeground(Qt::white);
    QList<QTextLayout::FormatRange> formats;
    formats.append({0, grey, greyFormat});
    formats.append({grey, int(shown.size()) - grey, white});
    layout.setFormats(formats);
    layout.beginLayout();
    double height = 0;
    double widest = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width has to be set before the line's height and natural width can be read; the
        // running height then stacks the lines.
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    return {widest, height};
}

} // namespace

// Kind 0 gives name, colon and content with only the name and colon grey: "Ann" and "hi" become
// "Ann:hi" with a grey length of 4. Kinds 10 and 11 are localized sentences, grey throughout, so
// their white run is empty. A missing name or content counts as empty text.
LiveChatItem LiveChatItem::of(const LiveChatEntity &line)
{
    if (!line.msgType)
        return {};
    switch (*line.msgType) {
    case 0: {
        const QString name = line.name.value_or(QString()) + QStringLiteral(":");
        return {name + line.content.value_or(QString()), int(name.size()), true};
    }
    case 10: {
        const QString text = S::current()->meeting_entered(line.name.value_or(QString()));
        return {text, int(text.size()), false};
    }
    case 11: {
        const QString text = S::current()->live_notice_line(line.content.value_or(QString()));
        return {text, int(text.size()), false};
    }
    default:
        return {};
    }
}

LiveChatModel::LiveChatModel(LiveController *controller, QObject *parent)
    : QAbstractListModel(parent), m_controller(controller)
{
    // Lines already present are counted here, so the first sync() announces only later ones.
    m_rows = m_controller ? int(m_controller->chatList().size()) : 0;
}

int LiveChatModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

// The row is checked against the announced count and against the controller's current list, which
// may have shrunk before sync() ran. The pointer leads into the controller's own storage, so use
// it before that list can change.
const LiveChatEntity *LiveChatModel::lineAt(int row) const
{
    if (!m_controller || row < 0 || row >= m_rows || row >= int(m_controller->chatList().size()))
        return nullptr;
    return &m_controller->chatList()[std::size_t(row)];
}

QVariant LiveChatModel::data(const QModelIndex &index, int role) const
{
    const LiveChatEntity *line = lineAt(index.row());
    if (!line)
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return LiveChatItem::of(*line).text;
    return {};
}

// Compares counts alone: growth from 5 to 8 announces rows 5 to 7, and equal counts announce
// nothing. The count changes between the begin and end calls because views may still ask for the
// old one until then.
void LiveChatModel::sync()
{
    const int now = m_controller ? int(m_controller->chatList().size()) : 0;
    if (now > m_rows) {
        beginInsertRows({}, m_rows, now - 1);
        m_rows = now;
        endInsertRows();
    } else if (now < m_rows) {
        beginResetModel();
        m_rows = now;
        endResetModel();
    }
}

LiveChatLineDelegate::LiveChatLineDelegate(QListView *view) : QStyledItemDelegate(view), m_view(view) {}

// Measuring and painting both take their width from here, so they wrap alike; the option's
// rectangle serves only when there is no view.
int LiveChatLineDelegate::rowWidth(const QStyleOptionViewItem &option) const
{
    if (m_view)
        return m_view->viewport()->width();
    return option.rect.width();
}

QFont LiveChatLineDelegate::lineFont()
{
    QFont font;
    font.setPixelSize(kFontPx);
    return font;
}

// Only the left, top and width of rowRect matter, since the height comes from the text; sizeHint
// therefore passes a height of 0. Sizes are rounded up so that a fraction of a pixel is not cut
// off.
QRect LiveChatLineDelegate::bubbleRect(const LiveChatItem &item, const QRect &rowRect)
{
    if (item.text.isEmpty())
        return {};
    // The floor of 1 matters while the list has no width, when subtracting the padding would give
    // -16.
    const int maxText = std::max(1, int(rowRect.width() * kMaxWidthShare) - 2 * kPadH);
    QTextLayout layout;
    const QSizeF size = layOutChatLine(layout, item, lineFont(), maxText);
    return QRect(rowRect.left(), rowRect.top(), int(std::ceil(size.width())) + 2 * kPadH,
                 int(std::ceil(size.height())) + 2 * kPadV);
}

QSize LiveChatLineDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const LiveChatModel *>(index.model());
    const LiveChatEntity *line = model ? model->lineAt(index.row()) : nullptr;
    if (!line)
        return {0, 0};
    const int width = rowWidth(option);
    const QRect bubble = bubbleRect(LiveChatItem::of(*line), QRect(0, 0, width, 0));
    if (bubble.isEmpty())
        return {width, 0};
    // Text 20 px high makes a bubble of 30 px and a row of 35 px, the last 5 being the space to
    // the next line.
    return {width, bubble.height() + kSpacing};
}

void LiveChatLineDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                 const QModelIndex &index) const
{
    const auto *model = qobject_cast<const LiveChatModel *>(index.model());
    const LiveChatEntity *line = model ? model->lineAt(index.row()) : nullptr;
    if (!line)
        return;
    const LiveChatItem item = LiveChatItem::of(*line);
    if (item.text.isEmpty())
        return;
    // This has to stay the same rule as in bubbleRect; otherwise the text could wrap into more
    // lines than the row has height for.
    const int maxText = std::max(1, int(rowWidth(option) * kMaxWidthShare) - 2 * kPadH);
    QTextLayout layout;
    const QSizeF size = layOutChatLine(layout, item, lineFont(), maxText);
    const QRectF bubble(option.rect.left(), option.rect.top(), std::ceil(size.width()) + 2 * kPadH,
                        std::ceil(size.height()) + 2 * kPadV);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(0, 0, 0, 90));
    painter->drawRoundedRect(bubble, 10, 10);
    // The colours come from the layout's formats, so the pen switched off for the bubble does not
    // hide the text.
    layout.draw(painter, bubble.topLeft() + QPointF(kPadH, kPadV));
    painter->restore();
}

} // namespace live
