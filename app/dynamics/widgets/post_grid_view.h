#pragma once

#include <QHash>
#include <QPointer>
#include <QRect>

#include <optional>
#include <vector>

#include "app/components/list/refresh_list_view.h"
#include "app/dynamics/widgets/post_cell_delegate.h"

class PostGridModel;
class QVariantAnimation;

// Posts in two columns of cards, each next card under the shorter column (masonry), with the list kit's
// pull to refresh and load more. Cards are painted by a PostCellDelegate of the grid's variant; no widget per
// card. Card positions are worked out from the posts alone and kept: appending a page lays out only the new
// cards, and the reading position stays.
//
// A tap on a card opens the post's page (PostCellDelegate::opens); a tap on its heart toggles the like
// through the model, the rule following the variant, and plays the like animation on that card only.
//
// Other cards (dramas, live rooms, articles) use the same masonry and paging: setCardDelegate hands the
// grid their delegate, which gives each card's height (RowDelegate::rowHeight at the column's width), paints
// it and handles its taps; the model is then any paged list model. setColumns(1) lays the cards out as one
// column.
class PostGridView : public RefreshListView {
    Q_OBJECT
public:
    static constexpr int kGap = 8;
    static constexpr int kLikeAnimationMs = 1000;

    explicit PostGridView(PostCellDelegate::Variant variant, QWidget *parent = nullptr);
    ~PostGridView() override;

    PostCellDelegate *cellDelegate() const { return m_delegate; }
    // Cards of another kind: `delegate` lays out, paints and answers the taps of every card (the grid does
    // not take it). Null returns to the post cells.
    void setCardDelegate(RowDelegate *delegate);
    RowDelegate *cardDelegate() const;
    // 1 or 2 columns (2 at first).
    void setColumns(int columns);
    int columns() const { return m_columns; }
    PostCellDelegate::Variant variant() const { return m_delegate->variant(); }
    // The model must be a PostGridModel.
    void setModel(QAbstractItemModel *model) override;
    PostGridModel *gridModel() const { return m_model; }

    // The width of each column at the viewport's width.
    int columnWidth() const;
    // The column (0 left, 1 right; one column: 0) and the rectangle (content coordinates) of a row's card.
    int columnOf(int row) const;
    QRect cellRect(int row) const;
    int contentHeight() const;
    // How many cards have been laid out since the view was made (a new width lays out all of them again).
    qint64 cardsLaidOut() const { return m_cardsLaidOut; }

    // Runs a pending layout now (tests and benchmarks read positions right after a change).
    using RefreshListView::executeDelayedItemsLayout;

    QRect visualRect(const QModelIndex &index) const override;
    QModelIndex indexAt(const QPoint &point) const override;
    // The first card (in row order) reaching down to the top of the viewport.
    QModelIndex firstVisibleIndex() const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;

    // The like animation's length (kLikeAnimationMs; the count takes the first half of it).
    void setLikeAnimationMs(int ms) { m_likeAnimationMs = ms; }
    // How far the like animation of a post has run (0 ... 1), none when it does not run.
    std::optional<double> likeProgress(qint64 id) const;

    // What a tap on the card of `row` does (also what a click on it runs).
    void openRow(int row);
    void likeRow(int row);

protected:
    void doItemsLayout() override;
    void updateGeometries() override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;
    void reset() override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    QRegion visualRegionForSelection(const QItemSelection &selection) const override;
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags flags) override;

private:
    void layoutCards();
    void forgetLayout();
    void startLikeAnimation(qint64 id);
    void updateRowOf(qint64 id);
    // The first row whose card may reach down to content y `y`.
    int firstRowReaching(int y) const;

    int rowCount() const;

    PostCellDelegate *m_delegate = nullptr;
    QPointer<RowDelegate> m_cardDelegate;
    int m_columns = 2;
    PostGridModel *m_model = nullptr;
    std::vector<QRect> m_cards; // content coordinates, by row
    int m_columnBottom[2] = {0, 0};
    int m_tallest = 0;
    int m_laidWidth = -1;
    qint64 m_cardsLaidOut = 0;
    QHash<qint64, QVariantAnimation *> m_likeAnimations;
    int m_likeAnimationMs = kLikeAnimationMs;
};
