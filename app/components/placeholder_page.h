#pragma once

#include <QString>
#include <QWidget>

class FNavBar;

// Stands in for a screen whose subsystem comes in a later version: the screen's title in the
// app bar and a note saying so. Each such screen's class derives from it until it is built.
class PlaceholderPage : public QWidget {
    Q_OBJECT
public:
    explicit PlaceholderPage(const QString &title, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    FNavBar *navBar() const { return m_navBar; }

private:
    QString m_title;
    FNavBar *m_navBar = nullptr;
};
