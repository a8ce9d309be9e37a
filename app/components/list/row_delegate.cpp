/*
 * Turns a model row into painted output and named click regions, with both derived from the layout
 * that a subclass returns from layoutRow(). Painting goes from paint() through the style's item
 * panel to paintRow(), while mouse events go through editorEvent() to regionAt(), which lays the
 * row out afresh. The state carried between events is the pending press, an index and a region
 * name, which a matching release turns into regionClicked(). optionInView() and layoutInView()
 * rebuild the same geometry outside a paint or an event.
 */
#include "app/components/list/row_delegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "app/styles/emoji_text.h"

namespace {

// Reaches the view's own (protected) option set-up, so layouts in tests match what the view paints.
class ViewOptionAccess : public QAbstractItemView {
public:
    using QAbstractItemView::initViewItemOption;
};

} // namespace

RowDelegate::RowDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

RowDelegate::~RowDelegate() = default;

int RowDelegate::rowHeight(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return m_rowHeight;
}

void RowDelegate::setUniformRowHeight(int height)
{
    // Heights below 1 are raised to 1, so 0 or -5 still gives a row that takes up space in the
    // view.
    m_rowHeight = std::max(1, height);
}

QSize RowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Rows take the view's width; a width of their own would only make the view scroll sideways.
    return QSize(1, rowHeight(option, index));
}

void RowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // initStyleOption() fills in the index's own data, such as its font and colours, so it works
    // on a copy. The layout below is built from the untouched `option`, the same kind of input
    // regionAt() gets, which keeps painted regions and click targets together.
    QStyleOptionViewItem styled = option;
    initStyleOption(&styled, index);
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    // Only the item panel (selection and hover); the row's own content comes from its layout.
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &styled, painter, widget);
    // The painter is shared with the other rows of the view, so the pen, font or clip set by
    // paintRow() must not leak into the next one.
    painter->save();
    paintRow(painter, styled, index, layoutRow(option, index));
    painter->restore();
}

void RowDelegate::paintRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &,
                           const RowLayout &layout) const
{
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter->setFont(option.font);
    for (const RowLayout::Region &region : layout.regions()) {
        // A region without text, such as a picture or a bare tap target, gets nothing here; a
        // subclass that wants it drawn overrides paintRow().
        if (region.text.isEmpty())
            continue;
        // Elided to the region's own width, so a long text ends in an ellipsis instead of running
        // into the neighbouring region.
        const QString shown =
            EmojiText::elidedText(option.font, region.text, Qt::ElideRight, region.rect.width());
        EmojiText::draw(*painter, region.rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }
}

QString RowDelegate::regionAt(const QStyleOptionViewItem &option, const QModelIndex &index,
                              const QPoint &pos) const
{
    const QString name = layoutRow(option, index).regionAt(pos);
    // RowLayout answers with an empty name when no region holds the point, and that becomes "row".
    // A gap between two regions therefore still counts as a click on the row.
    return name.isEmpty() ? rowRegion() : name;
}

QStyleOptionViewItem RowDelegate::optionInView(const QAbstractItemView *view, const QModelIndex &index)
{
    QStyleOptionViewItem option;
    // The using-declaration makes the name accessible, but the member pointer keeps the type of
    // the base class, so it can be applied to any QAbstractItemView without a cast.
    const auto init = &ViewOptionAccess::initViewItemOption;
    (view->*init)(&option);
    // The view's set-up describes the view as a whole and leaves the rectangle out; without this
    // line the layout would be built in an empty rectangle.
    option.rect = view->visualRect(index);
    return option;
}

RowLayout RowDelegate::layoutInView(const QAbstractItemView *view, const QModelIndex &index) const
{
    return layoutRow(optionInView(view, index), index);
}

void RowDelegate::cancelPendingClick()
{
    // An invalid index is what marks "no press": editorEvent() then refuses the next release.
    m_pressedIndex = QPersistentModelIndex();
    m_pressedRegion.clear();
}

bool RowDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                              const QModelIndex &index)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    // Qt delivers the second press of a double click as MouseButtonDblClick, not as another press.
    // Handling both lets two quick clicks give two regionClicked() signals.
    case QEvent::MouseButtonDblClick: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            // Held as a persistent index, so it follows its row when others are inserted or
            // removed before the release, and turns invalid if the row itself goes.
            m_pressedIndex = index;
            m_pressedRegion = regionAt(option, index, mouse->position().toPoint());
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        // The validity test comes first because a cleared press must not match an invalid index.
        const bool samePress = m_pressedIndex.isValid() && m_pressedIndex == index;
        // The press is copied and cleared before the signal goes out, so a slot that changes the
        // model or starts something new finds no press left over.
        const QString pressedRegion = m_pressedRegion;
        m_pressedIndex = QPersistentModelIndex();
        m_pressedRegion.clear();
        // A press on "name" released on "avatar" of the same row reports nothing; the release must
        // land in the region where the press began.
        if (samePress && regionAt(option, index, mouse->position().toPoint()) == pressedRegion)
            emit regionClicked(index, pressedRegion);
        break;
    }
    default:
        break;
    }
    // The base class still sees the event and decides the result, so its own handling, such as
    // toggling a check box, goes on working.
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}
