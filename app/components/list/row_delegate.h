#pragma once

#include <QPersistentModelIndex>
#include <QStyledItemDelegate>

#include "app/components/list/row_layout.h"

class QAbstractItemView;

// The base of every list row: a subclass lays one row out into named regions (layoutRow) and paints
// from that layout (paintRow). A click is hit-tested against the same layout and reported as
// regionClicked(index, region name), so a row is tested by its texts and tap targets, not by pixels.
// Layouts are built on demand, for painting, hit tests and size hints alike; none is kept per row.
class RowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int defaultRowHeight = 56;
    // The region a click outside every named region reports.
    static QString rowRegion() { return QStringLiteral("row"); }

    explicit RowDelegate(QObject *parent = nullptr);
    ~RowDelegate() override;

    // The row at `option.rect` laid out into named regions (coordinates of the view's viewport).
    virtual RowLayout layoutRow(const QStyleOptionViewItem &option, const QModelIndex &index) const = 0;
    // The row's height; by default every row is rowHeight() tall (pair it with uniform item sizes on
    // the view). Subclasses with rows of varying height compute it here, cheaply.
    virtual int rowHeight(const QStyleOptionViewItem &option, const QModelIndex &index) const;
    int uniformRowHeight() const { return m_rowHeight; }
    void setUniformRowHeight(int height);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

    // The named region under `pos` (viewport coordinates), rowRegion() outside every named one.
    QString regionAt(const QStyleOptionViewItem &option, const QModelIndex &index, const QPoint &pos) const;
    // The option the view gives the row at `index`, and the row's layout as the view shows it now.
    static QStyleOptionViewItem optionInView(const QAbstractItemView *view, const QModelIndex &index);
    RowLayout layoutInView(const QAbstractItemView *view, const QModelIndex &index) const;
    // Forgets the press in progress, so its release clicks nothing (the view turned it into a pull).
    void cancelPendingClick();

signals:
    // A press and release of the left button on the same region of the same row.
    void regionClicked(const QModelIndex &index, const QString &region);

protected:
    // Draws the row from its layout on top of the item background the style drew. The default draws
    // each region's text, elided, in the option's text colour.
    virtual void paintRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index,
                          const RowLayout &layout) const;

    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    int m_rowHeight = defaultRowHeight;
    QPersistentModelIndex m_pressedIndex;
    QString m_pressedRegion;
};
