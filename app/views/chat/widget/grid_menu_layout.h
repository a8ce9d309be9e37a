#pragma once

#include <QList>
#include <QWidget>

#include <functional>

#include "app/views/chat/widget/menu_config.h"
#include "app/views/chat/widget/menu_item_provider.h"

class MenuItemWidget;

// The body of a popup menu: its entries in rows of equal cells on the menu's dark, rounded background.
// A tap on a cell reports the entry once and then closes the menu; later taps report nothing.
class GridMenuLayout : public QWidget {
    Q_OBJECT
public:
    using ClickHandler = std::function<void(const MenuItemProvider &item)>;

    static constexpr int kCornerRadius = 10;

    struct Shape {
        int columns = 0;
        int rows = 0;
    };
    // Columns n for up to 3 entries, 2 for 4, 3 for 5 or 6, else 4; rows (n - 1) / columns + 1. No entries
    // give 0 × 0 and a debug line, since a caller never means to show an empty menu.
    static Shape calculateRowAndCol(int count);

    GridMenuLayout(QList<MenuItemProvider> items, MenuConfig config, ClickHandler onClick,
                   std::function<void()> dismiss, QWidget *parent = nullptr);

    const QList<MenuItemProvider> &items() const { return m_items; }
    int columns() const { return m_shape.columns; }
    int rows() const { return m_shape.rows; }
    // columns × item width by rows × item height.
    QSize menuSize() const;
    // The cells in entry order.
    const QList<MenuItemWidget *> &cells() const { return m_cells; }

    // Reports `item` to the click handler, then closes the menu; only the first call does anything.
    void itemClicked(const MenuItemProvider &item);

    QSize sizeHint() const override { return menuSize(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QList<MenuItemProvider> m_items;
    MenuConfig m_config;
    ClickHandler m_onClick;
    std::function<void()> m_dismiss;
    Shape m_shape;
    QList<MenuItemWidget *> m_cells;
    bool m_clicked = false;
};
