#pragma once

#include <QWidget>

// The app logo (an app resource, drawn from its vector artwork at any size) with rounded corners. Screen
// readers call it "Telvi".
class DesktopBrandLogo : public QWidget {
    Q_OBJECT
public:
    static const char *const resourcePath; // ":/assets/launcher/logo.svg"

    // `side` is the preferred edge length; the logo shrinks with the widget and stays square.
    DesktopBrandLogo(int side, qreal cornerRadius, QWidget *parent = nullptr);

    QSize sizeHint() const override { return QSize(m_side, m_side); }
    // Whether the artwork was found and read.
    static bool artworkAvailable();
    // The logo rendered into a square image of `side` pixels, corners rounded by `cornerRadius`.
    static QImage render(int side, qreal cornerRadius);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_side;
    qreal m_radius;
};
