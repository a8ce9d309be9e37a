#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

// The "A".."Z", "#" strip at the right edge of a people list. Pressing or dragging on its touch strip
// reports the letter under the pointer (whether the list holds it or not) and shows that letter large in
// a bubble beside the finger until release. It sizes and places itself over its parent (the widget stacked
// over the list): from an eighth of the window height down, half the window height high, 120 wide at the
// right edge, of which the right 30 take touches.
class IndexBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 120;
    static constexpr int kStripWidth = 30;
    static constexpr int kCircle = 14;
    static constexpr int kBubble = 40;

    explicit IndexBar(std::function<void(const QString &letter)> onLetter, QWidget *parent);

    static const QStringList &letters();
    // The letter index 0..26 for a pointer at a global position.
    int getIndex(const QPoint &globalPos) const;

    QString currentLetter() const { return m_currentLetter; }
    bool bubbleHidden() const { return m_bubbleHidden; }
    // Vertical alignment of the bubble in -1..1 terms: -1.1 for "A", growing by 2.2/28 per letter.
    double bubblePosition() const { return m_bubblePosition; }
    // The bubble's box in this widget's coordinates (as painted while shown).
    QRect bubbleRect() const;
    // Where the letter of `index` is drawn.
    QRect letterRect(int index) const;

    // Follows the parent's size and the window height.
    void reposition();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int windowHeight() const;
    void touch(const QPoint &globalPos);
    void setBubbleHidden(bool hidden);

    std::function<void(const QString &)> m_onLetter;
    QString m_currentLetter = QStringLiteral("A");
    double m_bubblePosition = 0;
    bool m_bubbleHidden = true;
    bool m_dragging = false;
};
