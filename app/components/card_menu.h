#pragma once

#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

class QAction;

// A small menu drawn inside the window as a card: the theme's card colour, rounded corners, a hairline
// border in the divider colour and a soft shadow. It is a child of its host (the page it belongs to), so it
// never leaves the window: it opens with a corner at a point and moves left or up as far as it must to stay
// inside the area it is given (the host when none is given or the card does not fit it).
//
// The entries are the widget's actions (QWidget::addAction), each `entryHeight` high, an action's icon (when
// it has one) before its text. Choosing one (a click or Return) closes the menu first, then triggers the
// action. A press outside the card closes it and goes no further, as does Escape, the window losing the
// focus or the host changing its size.
class CardMenu : public QWidget {
    Q_OBJECT
public:
    // Room around the card for its shadow.
    static constexpr int kShadowMargin = 12;
    static constexpr int kCornerRadius = 8;
    // Free space kept between the card and the edge of its area.
    static constexpr int kEdgeGap = 4;

    explicit CardMenu(QWidget *host, int entryHeight = 48);
    ~CardMenu() override;

    QAction *addEntry(const QString &text);

    // Opens with the card's top-left corner (top-right with Qt::AlignRight) at `globalPos`, inside `area`
    // (global coordinates, empty: the host).
    void popup(const QPoint &globalPos, Qt::Alignment alignment = Qt::AlignLeft, const QRect &area = QRect());

    int entryHeight() const { return m_entryHeight; }
    // The card in this widget's coordinates, and in global ones.
    QRect cardRect() const;
    QRect globalCardRect() const;
    // One entry's row in this widget's coordinates (null for an action that is not an entry).
    QRect entryRect(const QAction *action) const;
    // The entry under the pointer or chosen by the keyboard, -1 for none.
    int currentEntry() const { return m_current; }

    QSize sizeHint() const override;

signals:
    // The menu closed (chosen, dismissed or closed by code).
    void closed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void actionEvent(QActionEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<QAction *> entries() const;
    int entryAt(const QPoint &pos) const;
    void choose(int entry);
    QFont entryFont() const;

    QPointer<QWidget> m_host;
    QPointer<QWidget> m_focusBefore;
    int m_entryHeight;
    int m_current = -1;
    // The entry a left press inside the card went down on: only its release chooses (the release of the
    // button that opened the menu does not).
    int m_pressed = -1;
    bool m_filtering = false;
    bool m_windowWasActive = false;
};
