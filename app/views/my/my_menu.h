#pragma once

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>

#include "app/desktop/desktop_my_workspace.h"

class QLabel;
class HttpHeaderNetWorkImage;

// The personal menu of the me workspace: the heading, the signed-in user's tile (which chooses the
// profile), then every destination with its icon and title, the chosen one highlighted. A tap reports
// the destination; the owner decides what happens and hands the choice back with setDestination().
class MyMenu : public QWidget {
    Q_OBJECT
public:
    using SelectHandler = std::function<void(DesktopMyDestination)>;

    MyMenu(std::optional<DesktopMyDestination> destination, SelectHandler onSelect,
           QWidget *parent = nullptr);

    void setDestination(std::optional<DesktopMyDestination> destination);
    std::optional<DesktopMyDestination> destination() const { return m_destination; }

    // The entry of a destination ("my-menu-<name>") and the user tile ("my-menu-user").
    QAbstractButton *entry(DesktopMyDestination destination) const;
    QAbstractButton *userTile() const { return m_userTile; }

    // Paints the menu icon of a destination into `box` (line art in `color`).
    static void paintIcon(QPainter &painter, const QRectF &box, DesktopMyDestination destination,
                          const QColor &color);

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();
    void updateUser();
    void rebuildAvatar();

    std::optional<DesktopMyDestination> m_destination;
    SelectHandler m_onSelect;
    QLabel *m_heading = nullptr;
    QAbstractButton *m_userTile = nullptr;
    QWidget *m_avatarHolder = nullptr;
    HttpHeaderNetWorkImage *m_avatar = nullptr;
    QString m_avatarUid;
    QLabel *m_nickname = nullptr;
    QLabel *m_account = nullptr;
    std::map<DesktopMyDestination, QAbstractButton *> m_entries;
};
