#pragma once

#include <QAbstractButton>
#include <QColor>

// The main button of the login-area forms: full width, pill-shaped, a white label on its colour. The form
// decides the colour (strong while the step's inputs are filled, dimmed otherwise); the button stays
// enabled either way unless the form disables it.
class PillButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kHeight = 48;
    static const QColor kPrimary; // 0xFF0063FF
    static constexpr qreal kDimmedOpacity = 0.7;

    explicit PillButton(const QString &text, QWidget *parent = nullptr);

    void setColor(const QColor &color);
    QColor color() const { return m_color; }
    // The primary blue at full strength, or at 70 % opacity.
    static QColor primary(bool strong);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
};
