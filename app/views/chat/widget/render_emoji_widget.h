#pragma once

#include <QWidget>

#include "app/views/chat/widget/emotion_data.h"

class DesktopScrollRegion;
class EmojiGrid;
class QScrollArea;
class QScrollBar;

// The emoji panel under a text input: the shown categories of the catalogue as one grid (cells 40 high and
// at least 40 wide, 5 apart, the emoji at 24 pt, a rounded highlight while pressed) in a scrolling box with
// an inner margin of 10 and a thin top border. The grid uses the panel's whole width: as many columns as
// cells fit (8 at the default width), the cells widened to share the rest. It scrolls with the app's
// desktop scroll bar. A tap hands the entry's text, unchanged, to `emojiChosen`. Categories not selected
// take no space. The host keeps the widget (and so its scroll position) while it lives.
class RenderEmojiWidget : public QWidget {
    Q_OBJECT
    // For tools reading the screen.
    Q_PROPERTY(QStringList cells READ cells)
    Q_PROPERTY(QFont emojiFont READ emojiFont)
public:
    // The columns at the default width (the grid's size hint).
    static constexpr int kColumns = 8;
    static constexpr int kCell = 40;
    static constexpr int kSpacing = 5;
    static constexpr int kMargin = 10;
    static constexpr int kEmojiPointSize = 24;
    static constexpr int kHighlightRadius = 5;

    explicit RenderEmojiWidget(const QList<EmotionCategory> &data = emotionData(), QWidget *parent = nullptr);

    // The cells shown, in order, and the rectangle of cell `i` in the grid's coordinates.
    QStringList cells() const;
    // The font the cells are painted in: the emoji size, the colour emoji family first.
    QFont emojiFont() const;
    static QFont emojiFontFor(const QFont &base);
    QRect cellRect(int i) const;
    // The columns at the grid's width now.
    int columns() const;
    QWidget *grid() const;
    QScrollArea *scrollArea() const { return m_scroll; }
    // The panel's one scroll bar (the region's, at the right edge).
    QScrollBar *scrollBar() const;

signals:
    void emojiChosen(const QString &emoji);
    // Picture entries (never shown by the shared catalogue).
    void pictureChosen(const QString &path);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    DesktopScrollRegion *m_region = nullptr;
    QScrollArea *m_scroll = nullptr;
    EmojiGrid *m_grid = nullptr;
};
