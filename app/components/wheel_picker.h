#pragma once

#include <QPoint>
#include <QStringList>
#include <QWidget>

// A wheel of text rows with one row chosen: the chosen row sits in the middle band, the others above and
// below it fade out. The wheel snaps to whole rows: a mouse-wheel notch moves one row, a drag follows the
// pointer and settles on the nearest row when let go, a click on a row chooses it, and the arrow, page,
// Home and End keys move the choice. Painted rows only: a column of hundreds of entries costs nothing
// until it is drawn.
class WheelPicker : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDefaultRowHeight = 36;
    static constexpr int kVisibleRows = 5;

    explicit WheelPicker(int rowHeight = kDefaultRowHeight, QWidget *parent = nullptr);

    // Replaces the rows and chooses `current` (clamped to the rows); emits nothing.
    void setItems(const QStringList &items, int current = 0);
    const QStringList &items() const { return m_items; }
    int count() const { return int(m_items.size()); }

    // -1 without rows.
    int currentIndex() const { return m_current; }
    QString currentText() const;
    // Chooses a row (clamped); emits currentIndexChanged when the choice changes.
    void setCurrentIndex(int index);
    // The same without the signal, for a caller that sets several wheels to one value.
    void setCurrentIndexSilently(int index);

    int rowHeight() const { return m_rowHeight; }
    // The row under `pos` (widget coordinates) as the wheel stands, -1 for none.
    int rowAt(const QPoint &pos) const;
    // Where row `index` is drawn now (it may lie outside the widget).
    QRect rowRect(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void currentIndexChanged(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    int clamp(int index) const;

    QStringList m_items;
    int m_current = -1;
    int m_rowHeight;
    // While dragging: the pixels the pointer moved past the chosen row (positive: towards later rows).
    int m_dragRest = 0;
    int m_wheelRest = 0;
    bool m_pressed = false;
    bool m_dragged = false;
    QPoint m_pressPos;
    int m_pressIndex = -1;
};
