#pragma once

#include "runner/tray_backend.h"

class QDBusServiceWatcher;
class QSystemTrayIcon;
class QTimer;

// The notification area through QSystemTrayIcon. Qt reports no change of the tray host, so the backend
// watches the StatusNotifier watcher's bus name and also samples the host's presence, turning its coming and
// going into hostRestarted / hostVanished.
class QtTrayBackend : public TrayBackend {
    Q_OBJECT
public:
    // How often the presence of a tray host is sampled (hosts of the older X11 protocol announce nothing on
    // the bus).
    static int presencePollMs;

    explicit QtTrayBackend(QObject *parent = nullptr);
    ~QtTrayBackend() override;

    bool addIcon(const QImage &icon, const QString &tooltip) override;
    bool modifyIcon(const QImage &icon, const QString &tooltip) override;
    void deleteIcon() override;
    void setMenu(QMenu *menu) override;

private:
    void checkPresence();
    bool hostAvailable() const;

    QSystemTrayIcon *m_tray = nullptr;
    QDBusServiceWatcher *m_watcher = nullptr;
    QTimer *m_poll = nullptr;
    bool m_hostPresent = false;
    bool m_busHostGone = false;
};
