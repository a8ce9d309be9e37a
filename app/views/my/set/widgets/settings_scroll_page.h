#pragma once

#include <QString>
#include <QWidget>

class DesktopScrollRegion;
class FNavBar;
class QVBoxLayout;

// The frame of the account and privacy pages: the app bar with its title (and the back arrow while the
// navigator can pop), below it a DesktopScrollRegion whose column the page fills from the top.
class SettingsScrollPage : public QWidget {
    Q_OBJECT
public:
    // `margins` are the column's margins inside the scrolling area.
    SettingsScrollPage(const QString &title, QMargins margins, QWidget *parent = nullptr);

    QString title() const;
    FNavBar *navBar() const { return m_navBar; }
    DesktopScrollRegion *scrollRegion() const { return m_region; }

protected:
    QVBoxLayout *column() const { return m_column; }
    QWidget *content() const { return m_content; }

private:
    FNavBar *m_navBar = nullptr;
    DesktopScrollRegion *m_region = nullptr;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_column = nullptr;
};
