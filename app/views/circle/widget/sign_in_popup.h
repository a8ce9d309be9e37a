#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

class QPainter;
class QPushButton;

// What the sign-in popups have in common: the warm card, the round close button under it, and opening and
// closing on the pane's or the root navigator.
namespace sign_in_popup {

// A card with rounded corners, filled from `top` through `middle` (at `middleAt` of its height) to white;
// `lights` paints its decoration over the fill.
class Card : public QWidget {
public:
    Card(QColor top, qreal middleAt, QColor middle, std::function<void(QPainter &, const QRect &)> lights,
         QWidget *parent);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QColor m_top;
    qreal m_middleAt;
    QColor m_middle;
    std::function<void(QPainter &, const QRect &)> m_lights;
};

// The white-ringed "✕" under the card.
QPushButton *closeButton(const QString &objectName, QWidget *parent);

// Shows `popup` as a dialog that only its own buttons close, over `barrier`.
void open(QWidget *context, QWidget *popup, const QColor &barrier, const char *what);
void dismiss(QWidget *popup);

} // namespace sign_in_popup
