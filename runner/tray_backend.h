#pragma once

#include <QImage>
#include <QObject>
#include <QString>

class QMenu;

// What the tray icon needs from the desktop's notification area. The real one sits on QSystemTrayIcon;
// tests drive the icon logic through a fake.
class TrayBackend : public QObject {
    Q_OBJECT
public:
    enum class Activation { Select, DoubleClick, Context, Other };
    Q_ENUM(Activation)

    using QObject::QObject;

    // Puts the icon into the notification area; false when there is no notification area to put it in.
    virtual bool addIcon(const QImage &icon, const QString &tooltip) = 0;
    // Changes the icon already there; false when it is no longer there.
    virtual bool modifyIcon(const QImage &icon, const QString &tooltip) = 0;
    virtual void deleteIcon() = 0;
    // The menu the notification area opens on the icon (not owned).
    virtual void setMenu(QMenu *menu) = 0;

signals:
    // The notification area came (back): icons put there before are gone and must be added again.
    void hostRestarted();
    // The notification area went away, taking the icon with it.
    void hostVanished();
    void activated(TrayBackend::Activation activation);
};
