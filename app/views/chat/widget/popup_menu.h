#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QWidget>

#include <functional>

#include "app/views/chat/widget/menu_config.h"
#include "app/views/chat/widget/menu_item_provider.h"

#include "app/views/chat/widget/grid_menu_layout.h"
class QWidget;

// A small dark popup of icon-and-label cells beside an anchor of a page, with an arrow pointing at it (the
// long-press menu of a message row). It knows nothing of messages: the caller hands it the entries, what a
// tap on one does and what closing does.
//
// Everything is in the context's window coordinates: the anchor, the placement and the window size W × H
// taken when the menu is made. Shown, the menu is a transparent layer over the window in the page's overlay
// host (the nearest OverlayHost above the context, else the app's root one, else the window): a press
// outside the grid, a wheel turn or Escape closes it without a tap; a tap on a cell reports the entry once
// and closes it. The dismiss callback runs once per showing. A shown menu deletes itself when it closes.
class PopupMenu : public QObject {
    Q_OBJECT
public:
    using ClickHandler = std::function<void(const MenuItemProvider &item)>;

    // Between the menu and the anchor, and the least room kept at the window's left and right edges.
    static constexpr qreal kGap = 10;
    static constexpr qreal kArrowWidth = 15;

    // Where one showing puts the menu.
    struct Placement {
        QRectF menu;         // the grid
        QRectF arrow;        // the arrow's box
        QRectF anchor;       // what it points at
        bool isDown = false; // above the anchor, arrow pointing down
    };
    // x at the anchor's centre less half the width, at least kGap; moved in from the right edge unless that
    // would leave less than kGap on the left. Above the anchor when there is more than the menu's height
    // and kGap between the top inset and the anchor, else below; never past the bottom of the page (H less
    // the insets).
    static Placement calculateOffset(const QRectF &anchor, const QSizeF &menuSize, const QSizeF &screen,
                                     qreal topInset = 0, qreal bottomInset = 0, qreal arrowHeight = 10);

    PopupMenu(QWidget *context, QList<MenuItemProvider> items, ClickHandler onClick,
              std::function<void()> onDismiss, MenuConfig config = MenuConfig());
    ~PopupMenu() override;

    // Shows the menu at `anchor` (window coordinates); a second call while shown does nothing.
    void show(const QRect &anchor);
    // Closes the menu; nothing when it is not showing.
    void dismiss();

    bool isShowing() const { return m_showing; }
    const QList<MenuItemProvider> &items() const { return m_items; }
    QSize screenSize() const { return m_screenSize; }
    const MenuConfig &config() const { return m_config; }
    // The current showing (null while not shown).
    GridMenuLayout *grid() const;
    QWidget *layer() const;
    QWidget *arrow() const { return m_arrow; }
    const Placement &placement() const { return m_placement; }

    // The menu shown now in `window` (the last one opened there), or null.
    static PopupMenu *showingIn(const QWidget *window);

private:
    QPointer<QWidget> m_context;
    QList<MenuItemProvider> m_items;
    ClickHandler m_onClick;
    std::function<void()> m_onDismiss;
    MenuConfig m_config;
    QSize m_screenSize;
    bool m_showing = false;
    QPointer<QWidget> m_layer;
    QPointer<GridMenuLayout> m_grid;
    QPointer<QWidget> m_arrow;
    QPointer<QWidget> m_focusBefore;
    Placement m_placement;
};
