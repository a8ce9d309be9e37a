#pragma once

#include <QColor>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

#include "app/views/chat/widget/menu_config.h"
#include "app/views/chat/widget/menu_item_provider.h"

// One cell of a message's long-press menu: the entry's picture (20 x 20) over its title, 5 apart, centred
// in a cell of the menu's size. Pressing clears the cell's background; lifting the finger, or ending a
// long press, gives it the menu's dark background, which stays until the closing menu takes the cell
// away. A tap reports the entry; a press that wanders off, or turns into a long press, reports nothing.
class MenuItemWidget : public QWidget {
    Q_OBJECT
public:
    using ClickHandler = std::function<void(const MenuItemProvider &entry)>;

    static constexpr int kIconSize = 20;
    static constexpr int kTitleGap = 5;
    // How far a press may move and still be a tap (logical pixels).
    static constexpr qreal kTouchSlop = 18;

    MenuItemWidget(MenuItemProvider menuItem, MenuConfig menuConfig, bool showLine, ClickHandler onClick,
                   QWidget *parent = nullptr);

    const MenuItemProvider &menuItem() const { return m_menuItem; }
    const MenuConfig &menuConfig() const { return m_menuConfig; }
    bool showLine() const { return m_showLine; }
    // The cell's background now; transparent when the cell is new.
    QColor color() const { return m_color; }

    QRect iconRect() const;
    QRect titleRect() const;

    // How long a press must last to become a long press; the platform's press-and-hold time unless set.
    // Runs on ui_clock.
    static std::chrono::milliseconds longPressDuration();
    static void setLongPressDuration(std::optional<std::chrono::milliseconds> duration);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    enum class Press { none, tap, longPress };

    void setColor(const QColor &color);
    QFont titleFont() const;

    MenuItemProvider m_menuItem;
    MenuConfig m_menuConfig;
    bool m_showLine = false;
    ClickHandler m_onClick;
    QColor m_color = Qt::transparent;
    Press m_press = Press::none;
    QPointF m_pressPoint;
    int m_pressGeneration = 0;
};
