/*
 * Lays out a popup menu's entries as a fixed grid of cells and passes on the first click. The
 * grid's shape follows from the number of entries alone and fixes the widget's size in the
 * constructor, where the cells are also created and placed. Every cell reports to itemClicked(),
 * which runs the click handler and then the dismiss callback.
 */
#include "app/views/chat/widget/grid_menu_layout.h"

#include <QDebug>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include <algorithm>

#include "app/views/chat/widget/menu_item_widget.h"

GridMenuLayout::Shape GridMenuLayout::calculateRowAndCol(int count)
{
    if (count <= 0) {
        qDebug().noquote() << QStringLiteral("error menu items can not be null");
        return {};
    }
    int columns = 4;
    if (count <= 3)
        columns = count;
    else if (count == 4)
        columns = 2;
    else if (count <= 6)
        columns = 3;
    // Rounds up to whole rows: 10 entries in 4 columns give (10 - 1) / 4 + 1 = 3 rows, while 8
    // give exactly 2.
    return {columns, (count - 1) / columns + 1};
}

// The shape is counted from m_items, not from the parameter already moved from; this relies on
// m_items being declared before m_shape.
GridMenuLayout::GridMenuLayout(QList<MenuItemProvider> items, MenuConfig config, ClickHandler onClick,
                               std::function<void()> dismiss, QWidget *parent)
    : QWidget(parent), m_items(std::move(items)), m_config(config), m_onClick(std::move(onClick)),
      m_dismiss(std::move(dismiss)), m_shape(calculateRowAndCol(int(m_items.size())))
{
    setObjectName(QStringLiteral("GridMenuLayout"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(menuSize());
    const int count = int(m_items.size());
    for (int row = 0; row < m_shape.rows; ++row) {
        const int first = row * m_shape.columns;
        // The last row may be short: with 5 entries in 3 columns it ends at 5, not 6.
        const int end = std::min(first + m_shape.columns, count);
        for (int i = first; i < end; ++i) {
            // The separator sits right of every cell but the row's last.
            auto *cell = new MenuItemWidget(
                m_items.at(i), m_config, i + 1 < end,
                [this](const MenuItemProvider &item) { itemClicked(item); }, this);
            cell->move((i - first) * m_config.itemWidth, row * m_config.itemHeight);
            m_cells << cell;
        }
    }
}

QSize GridMenuLayout::menuSize() const
{
    return QSize(m_shape.columns * m_config.itemWidth, m_shape.rows * m_config.itemHeight);
}

void GridMenuLayout::itemClicked(const MenuItemProvider &item)
{
    if (m_clicked)
        return;
    // Set before the handler runs, so a click arriving while the handler is still busy is ignored
    // too.
    m_clicked = true;
    // Copies: either call may take this layout away.
    const ClickHandler onClick = m_onClick;
    const std::function<void()> dismiss = m_dismiss;
    if (onClick)
        onClick(item);
    if (dismiss)
        dismiss();
}

void GridMenuLayout::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_config.backgroundColor);
    p.drawRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
}

void GridMenuLayout::resizeEvent(QResizeEvent *)
{
    // The cells' press colours stay inside the rounded corners.
    if (width() <= 0 || height() <= 0) {
        clearMask();
        return;
    }
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    setMask(QRegion(rounded.toFillPolygon().toPolygon()));
}
