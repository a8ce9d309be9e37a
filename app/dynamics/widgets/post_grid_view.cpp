/*
 * Lays out, paints and hit-tests a scrolling masonry of model rows in one or two columns.
 * layoutCards turns rows into rectangles in content coordinates, kept in m_cards by row; painting,
 * hit tests and scrolling work from those rectangles and the vertical offset. A new width, column
 * count, delegate or model drops them through forgetLayout, and the next doItemsLayout builds them
 * again, while rows appended at the end only extend them. Taps arrive from the delegate as regions
 * and go to likeRow or openRow; the model answers a like with likeStarted, which runs an animation
 * that repaints that post's card.
 */
#include "app/dynamics/widgets/post_grid_view.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVariantAnimation>

#include <algorithm>

#include "app/dynamics/grid/post_grid_model.h"
#include "app/dynamics/views/note_details_image.h"
#include "app/router/router_manager.h"
#include "app/utils/detached_task.h"
#include "app/video_feed/video_feed_view.h"
#include "app/views/uzone/circle_details_image.h"

PostGridView::PostGridView(PostCellDelegate::Variant variant, QWidget *parent)
    : RefreshListView(parent), m_delegate(new PostCellDelegate(variant, this))
{
    setItemDelegate(m_delegate);
    // Rows never change height in place: a row's change repaints that row only (RefreshListView).
    setUniformItemSizes(true);
    // scrollTo writes content pixels straight into the scroll bar, which needs per-pixel
    // scrolling.
    setVerticalScrollMode(ScrollPerPixel);
    setSelectionMode(NoSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    m_delegate->setLikeProgress([this](qint64 id) { return likeProgress(id); });
    connect(m_delegate, &PostCellDelegate::picturesChanged, viewport(), qOverload<>(&QWidget::update));
    connect(m_delegate, &RowDelegate::regionClicked, this,
            [this](const QModelIndex &index, const QString &region) {
                if (region == QLatin1String("like"))
                    likeRow(index.row());
                else
                    openRow(index.row());
            });
}

PostGridView::~PostGridView() = default;

void PostGridView::setCardDelegate(RowDelegate *delegate)
{
    // Held in a QPointer, so if the delegate's owner deletes it, cardDelegate() falls back to the
    // post cells.
    m_cardDelegate = delegate;
    setItemDelegate(delegate ? delegate : static_cast<RowDelegate *>(m_delegate));
    forgetLayout();
    // columnWidth() is at least 1, so -1 never matches it and the next layoutCards takes the width
    // as new, passing the cover decode width on again as well.
    m_laidWidth = -1;
    scheduleDelayedItemsLayout();
}

RowDelegate *PostGridView::cardDelegate() const
{
    return m_cardDelegate ? m_cardDelegate.data() : static_cast<RowDelegate *>(m_delegate);
}

void PostGridView::setColumns(int columns)
{
    // Two is the hard limit, as m_columnBottom has only two entries.
    m_columns = std::clamp(columns, 1, 2);
    forgetLayout();
    m_laidWidth = -1;
    scheduleDelayedItemsLayout();
}

int PostGridView::rowCount() const
{
    if (m_model)
        return m_model->size();
    return model() ? model()->rowCount() : 0;
}

void PostGridView::setModel(QAbstractItemModel *model)
{
    // Null for a model of another kind: rowCount then asks the generic model, and openRow, likeRow
    // and updateRowOf do nothing. Set before the base call, so overrides run from there already
    // see the new model.
    m_model = qobject_cast<PostGridModel *>(model);
    forgetLayout();
    RefreshListView::setModel(model);
    if (m_model)
        connect(m_model, &PostGridModel::likeStarted, this, &PostGridView::startLikeAnimation);
}

int PostGridView::columnWidth() const
{
    // There is a gap on both sides of each column: a 400 px viewport with two columns gives (400 -
    // 3 * 8) / 2 = 188. The floor of 1 keeps a tiny viewport from giving zero or negative widths.
    return std::max(1, (viewport()->width() - (m_columns + 1) * kGap) / m_columns);
}

int PostGridView::columnOf(int row) const
{
    const QRect card = cellRect(row);
    // Cards of the left column start exactly at kGap, so a larger left edge means the right
    // column.
    return card.isNull() ? -1 : (card.left() > kGap ? 1 : 0);
}

QRect PostGridView::cellRect(int row) const
{
    if (row < 0 || row >= int(m_cards.size()))
        return {};
    return m_cards[size_t(row)];
}

int PostGridView::contentHeight() const
{
    if (m_cards.empty())
        return 0;
    return std::max(m_columnBottom[0], m_columnBottom[1]) + kGap;
}

// The rectangles, column bottoms and tallest height must be cleared together, because layoutCards
// resumes from them. The laid width stays, so dropping the cards alone does not count as a width
// change.
void PostGridView::forgetLayout()
{
    m_cards.clear();
    m_columnBottom[0] = m_columnBottom[1] = 0;
    m_tallest = 0;
}

void PostGridView::layoutCards()
{
    const int width = columnWidth();
    if (width != m_laidWidth) {
        forgetLayout();
        m_laidWidth = width;
        m_delegate->setCoverDecodeWidth(qRound(width * devicePixelRatioF()));
    }
    if (!model())
        return;
    const int rows = rowCount();
    // More cards than rows means the rectangles no longer match the model, so all are laid out
    // again.
    if (int(m_cards.size()) > rows)
        forgetLayout();
    m_cards.reserve(size_t(rows));
    // Post cells are measured from the post straight away; other cards through their delegate.
    const bool postCells = m_model && !m_cardDelegate;
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, width, 0);
    // Resumes after the last card laid out, so an appended page costs only its own rows.
    for (int row = int(m_cards.size()); row < rows; ++row) {
        // Ties go left. With heights 300, 200 and 100, row 0 goes left and ends at 308, row 1 goes
        // right and ends at 208, and row 2 goes right again, at top 216.
        const int column = m_columns > 1 && m_columnBottom[1] < m_columnBottom[0] ? 1 : 0;
        const int height = postCells ? m_delegate->cellHeight(m_model->at(row), width)
                                     : cardDelegate()->rowHeight(option, model()->index(row, 0));
        const int left = kGap + column * (width + kGap);
        const int top = m_columnBottom[column] + kGap;
        m_cards.emplace_back(left, top, width, height);
        m_columnBottom[column] = top + height;
        m_tallest = std::max(m_tallest, height);
        ++m_cardsLaidOut;
    }
}

void PostGridView::doItemsLayout()
{
    // The list's own row layout (every row again on each change) is skipped: positions, hit tests, painting
    // and the scroll range all come from the cards. Only the generic part runs (the pending layout ends, the
    // geometries follow).
    QAbstractItemView::doItemsLayout();
    layoutCards();
    // Must come after layoutCards, which settles the height, and before updateGeometries, which
    // takes the scroll range from the contents size.
    resizeContents(viewport()->width(), contentHeight());
    updateGeometries();
    viewport()->update();
}

void PostGridView::updateGeometries()
{
    // The list's own contents size is this grid's height once the cards are laid out (doItemsLayout).
    RefreshListView::updateGeometries();
    // Set after the base call, so that steps it picks for its own rows do not stand.
    verticalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setPageStep(viewport()->height());
}

void PostGridView::resizeEvent(QResizeEvent *event)
{
    RefreshListView::resizeEvent(event);
    // A change in height alone keeps the cards, and so does a width lost to rounding: viewports of
    // 400 and 401 px both give 188 px columns.
    if (columnWidth() != m_laidWidth)
        scheduleDelayedItemsLayout();
}

void PostGridView::rowsInserted(const QModelIndex &parent, int start, int end)
{
    // Only appended cards keep the layout above them.
    if (parent.isValid() || start != int(m_cards.size()))
        forgetLayout();
    RefreshListView::rowsInserted(parent, start, end);
}

void PostGridView::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end)
{
    forgetLayout();
    RefreshListView::rowsAboutToBeRemoved(parent, start, end);
}

void PostGridView::reset()
{
    forgetLayout();
    RefreshListView::reset();
}

int PostGridView::firstRowReaching(int y) const
{
    // Card tops never decrease along the rows: each card goes under the shorter column.
    const int from = y - m_tallest;
    // A card whose top is above y - m_tallest ends above y, so the binary search may skip it. The
    // row found is only a lower bound: shorter cards after it may still end above y, and callers
    // check each one.
    const auto it = std::lower_bound(m_cards.begin(), m_cards.end(), from,
                                     [](const QRect &card, int top) { return card.top() < top; });
    return int(it - m_cards.begin());
}

QRect PostGridView::visualRect(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != model())
        return {};
    const QRect card = cellRect(index.row());
    return card.isNull() ? QRect() : card.translated(0, -verticalOffset());
}

QModelIndex PostGridView::indexAt(const QPoint &point) const
{
    if (!model())
        return {};
    const QPoint content = point + QPoint(0, verticalOffset());
    for (int row = firstRowReaching(content.y()); row < int(m_cards.size()); ++row) {
        const QRect &card = m_cards[size_t(row)];
        // Tops never decrease along the rows, so no later card can hold the point. A point in a
        // gap between cards yields an invalid index.
        if (card.top() > content.y())
            break;
        if (card.contains(content))
            return model()->index(row, 0);
    }
    return {};
}

QModelIndex PostGridView::firstVisibleIndex() const
{
    if (!model())
        return {};
    const int top = verticalOffset();
    for (int row = firstRowReaching(top); row < int(m_cards.size()); ++row) {
        if (m_cards[size_t(row)].bottom() >= top)
            return model()->index(row, 0);
    }
    return {};
}

void PostGridView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    // An invalid index has row -1, which gives a null rectangle, as does a row not laid out yet;
    // neither scrolls.
    const QRect card = cellRect(index.row());
    if (card.isNull())
        return;
    QScrollBar *bar = verticalScrollBar();
    const int top = verticalOffset();
    const int height = viewport()->height();
    // EnsureVisible leaves a fully visible card alone. The gap is kept in view too: a card at top
    // 508 scrolls to 500.
    if (hint == PositionAtTop || (hint == EnsureVisible && card.top() < top))
        bar->setValue(card.top() - kGap);
    else if (hint == PositionAtBottom || (hint == EnsureVisible && card.bottom() > top + height))
        bar->setValue(card.bottom() + kGap - height);
    else if (hint == PositionAtCenter)
        bar->setValue(card.center().y() - height / 2);
}

QModelIndex PostGridView::moveCursor(CursorAction action, Qt::KeyboardModifiers)
{
    if (!model() || rowCount() == 0)
        return {};
    const int last = rowCount() - 1;
    // Without a current row, -1 makes a step down land on row 0, and a step up is clamped to row
    // 0. Moves follow row order, not the columns, and the page keys step one row as well.
    const int row = currentIndex().isValid() ? currentIndex().row() : -1;
    switch (action) {
    case MoveHome:
        return model()->index(0, 0);
    case MoveEnd:
        return model()->index(last, 0);
    case MoveUp:
    case MovePrevious:
    case MoveLeft:
    case MovePageUp:
        return model()->index(std::max(0, row - 1), 0);
    default:
        return model()->index(std::min(last, row + 1), 0);
    }
}

QRegion PostGridView::visualRegionForSelection(const QItemSelection &) const
{
    return {};
}

void PostGridView::setSelection(const QRect &, QItemSelectionModel::SelectionFlags) {}

void PostGridView::paintEvent(QPaintEvent *event)
{
    if (!model())
        return;
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QRect area = event->rect().translated(0, verticalOffset());
    for (int row = firstRowReaching(area.top()); row < int(m_cards.size()); ++row) {
        const QRect &card = m_cards[size_t(row)];
        if (card.top() > area.bottom())
            break;
        // Skips rather than stops: a short card may end above the area while a later row in the
        // other column still crosses it.
        if (!card.intersects(area))
            continue;
        option.rect = card.translated(0, -verticalOffset());
        // Cards are drawn without selection, hover or focus looks, whatever state the view's
        // option carries.
        option.state &= ~(QStyle::State_Selected | QStyle::State_MouseOver | QStyle::State_HasFocus);
        cardDelegate()->paint(&painter, option, model()->index(row, 0));
    }
}

void PostGridView::openRow(int row)
{
    if (!m_model || row < 0 || row >= m_model->size())
        return;
    const PostCell &cell = m_model->at(row);
    QWidget *page = nullptr;
    switch (PostCellDelegate::opens(cell, variant())) {
    case PostCellDelegate::Opens::noteDetails:
        page = new NoteDetailsImage(cell.id, cell.record);
        break;
    case PostCellDelegate::Opens::circleDetails:
        page = new CircleDetailsImage(cell.id, cell.record);
        break;
    case PostCellDelegate::Opens::videoFeed:
        page = new VideoFeedView({cell.record}, 1);
        break;
    case PostCellDelegate::Opens::nothing:
        return;
    }
    RouterManager::open(this, page);
}

void PostGridView::likeRow(int row)
{
    if (!m_model)
        return;
    const PostGridModel::LikeRule rule = variant() == PostCellDelegate::Variant::dynamicsItem
                                             ? PostGridModel::LikeRule::signInFirst
                                             : PostGridModel::LikeRule::recordFollows;
    // No animation starts here; it waits for the model's likeStarted signal.
    startDetached(m_model->toggleLike(row, rule, this), "PostGridView.like");
}

void PostGridView::startLikeAnimation(qint64 id)
{
    // A reference into the hash, so the new animation is stored under the post's id straight away.
    QVariantAnimation *&animation = m_likeAnimations[id];
    if (!animation) {
        animation = new QVariantAnimation(this);
        animation->setStartValue(0.0);
        animation->setEndValue(1.0);
        animation->setDuration(m_likeAnimationMs);
        connect(animation, &QVariantAnimation::valueChanged, this, [this, id] { updateRowOf(id); });
        connect(animation, &QVariantAnimation::finished, this, [this, id] {
            // Taken out first, so likeProgress reports none and the repaint below shows the
            // resting heart. deleteLater is needed because the animation is still emitting this
            // signal.
            if (QVariantAnimation *done = m_likeAnimations.take(id))
                done->deleteLater();
            updateRowOf(id);
        });
    }
    // start() does nothing on a running animation, so a repeated like has to stop it first to run
    // from 0 again. Stopping midway does not emit finished, so the entry stays in the hash.
    animation->stop();
    animation->start();
}

std::optional<double> PostGridView::likeProgress(qint64 id) const
{
    const QVariantAnimation *animation = m_likeAnimations.value(id);
    if (!animation || animation->state() != QAbstractAnimation::Running)
        return std::nullopt;
    // Linear over the duration: 250 ms into 1000 ms gives 0.25.
    return animation->currentValue().toDouble();
}

void PostGridView::updateRowOf(qint64 id)
{
    if (!m_model)
        return;
    // Looked up by id on each tick, since rows can move or vanish while the animation runs.
    const int row = m_model->findRow([id](const PostCell &cell) { return cell.id == id; });
    if (row >= 0)
        viewport()->update(visualRect(m_model->index(row)));
}
