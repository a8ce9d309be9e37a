#pragma once

#include <QWidget>

class FNavBar;
class QLabel;

// "扫一扫" on the desktop: there is no camera here, so the page only says that scanning is not supported
// (in traditional characters for the Taiwan locale).
class ScannerPage : public QWidget {
    Q_OBJECT
public:
    explicit ScannerPage(QWidget *parent = nullptr);

    FNavBar *navBar() const { return m_navBar; }
    QLabel *message() const { return m_message; }

    // The notice for the current locale.
    static QString notice();

private:
    FNavBar *m_navBar = nullptr;
    QLabel *m_message = nullptr;
};
