#pragma once

#include <QWidget>

class DesktopLoginLayout;

// The phone and password login page, in the desktop login frame. Its form stands in until its subsystem
// is built.
class Login : public QWidget {
    Q_OBJECT
public:
    explicit Login(QWidget *parent = nullptr);

    QString title() const { return m_title; }
    DesktopLoginLayout *frame() const { return m_frame; }

private:
    QString m_title;
    DesktopLoginLayout *m_frame = nullptr;
};
