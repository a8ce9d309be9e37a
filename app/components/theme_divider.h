#pragma once

#include <QWidget>

// A one-pixel line across the widget in the theme's divider colour, kept `leftInset` / `rightInset` from
// its sides and drawn at `opacity`; it takes the theme in force at each paint.
class ThemeDivider : public QWidget {
public:
    explicit ThemeDivider(QWidget *parent, int leftInset = 0, int rightInset = 0, qreal opacity = 1.0);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_leftInset;
    int m_rightInset;
    qreal m_opacity;
};
