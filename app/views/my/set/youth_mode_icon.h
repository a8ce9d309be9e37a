#pragma once

#include <QColor>
#include <QWidget>

// The drawn icons of youth mode's screens, square, in one colour.
class YouthModeIcon : public QWidget {
    Q_OBJECT
public:
    enum class Kind {
        shieldFilled,   // the mode is on: a filled shield with a tick
        shieldOutlined, // the mode is off
        moon,           // the lock panel
        clock,          // rule: time of use
        eyeOff,         // rule: content protection
        payments,       // rule: spending protection
        phoneOff,       // rule: social protection
    };

    YouthModeIcon(Kind kind, int size, QColor color, QWidget *parent = nullptr);

    void setKind(Kind kind);
    Kind kind() const { return m_kind; }
    QColor color() const { return m_color; }

    // Draws `kind` into `box`.
    static void paint(QPainter &painter, const QRectF &box, Kind kind, const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Kind m_kind;
    QColor m_color;
};
