#pragma once

#include <QWidget>

class QDialogButtonBox;

// The desktop's own centred alert: a rounded card in the theme's card colour, its content above a row of
// text buttons. Subclasses lay out the content and hand their button box to styleButtons.
class DesktopAlertCard : public QWidget {
    Q_OBJECT
public:
    explicit DesktopAlertCard(int width, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    // Every button of `buttons` drawn as a blue text button; its Close button, when it has one, takes the
    // card off its navigator without a result.
    void styleButtons(QDialogButtonBox *buttons);
    void paintEvent(QPaintEvent *event) override;

private:
    int m_width;
};
