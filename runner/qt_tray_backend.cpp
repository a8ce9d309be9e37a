/*
 * Drives one QSystemTrayIcon and reports when its host comes or goes. Bus owner changes and a
 * polling timer both feed m_hostPresent, the last state reported, so a loss announced on the bus
 * is not announced again by the next poll. On hostRestarted the icon has to be added again through
 * addIcon, since the backend does not do so itself.
 */
#include "runner/qt_tray_backend.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QIcon>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>

// Read once in the constructor, so a new value affects only backends created afterwards.
int QtTrayBackend::presencePollMs = 2000;

QtTrayBackend::QtTrayBackend(QObject *parent) : TrayBackend(parent), m_tray(new QSystemTrayIcon(this))
{
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        switch (reason) {
        case QSystemTrayIcon::Trigger:
            emit activated(Activation::Select);
            break;
        case QSystemTrayIcon::DoubleClick:
            emit activated(Activation::DoubleClick);
            break;
        case QSystemTrayIcon::Context:
            emit activated(Activation::Context);
            break;
        default:
            emit activated(Activation::Other);
            break;
        }
    });

    // The starting state is recorded without a signal; only later changes are reported.
    m_hostPresent = QSystemTrayIcon::isSystemTrayAvailable();
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        m_watcher = new QDBusServiceWatcher(QStringLiteral("org.kde.StatusNotifierWatcher"), bus,
                                            QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
                [this](const QString &, const QString &oldOwner, const QString &newOwner) {
                    // Qt keeps answering from what it saw at start-up, so the bus name decides here.
                    if (!newOwner.isEmpty()) {
                        // A direct handover from one owner to another also lands here and counts
                        // as a restart, because the new host does not know the icon yet.
                        m_busHostGone = false;
                        m_hostPresent = true;
                        emit hostRestarted();
                    } else if (!oldOwner.isEmpty()) {
                        // Stays set until the name has an owner again. Until then hostAvailable()
                        // is false whatever Qt answers, so the poll cannot report the host as
                        // back.
                        m_busHostGone = true;
                        m_hostPresent = false;
                        emit hostVanished();
                    }
                });
    }
    m_poll = new QTimer(this);
    m_poll->setInterval(presencePollMs);
    connect(m_poll, &QTimer::timeout, this, &QtTrayBackend::checkPresence);
    m_poll->start();
}

QtTrayBackend::~QtTrayBackend()
{
    m_tray->hide();
}

bool QtTrayBackend::hostAvailable() const
{
    return !m_busHostGone && QSystemTrayIcon::isSystemTrayAvailable();
}

void QtTrayBackend::checkPresence()
{
    const bool present = hostAvailable();
    if (present == m_hostPresent)
        return;
    m_hostPresent = present;
    if (present)
        emit hostRestarted();
    else
        emit hostVanished();
}

bool QtTrayBackend::addIcon(const QImage &icon, const QString &tooltip)
{
    if (!hostAvailable())
        return false;
    m_tray->setIcon(QIcon(QPixmap::fromImage(icon)));
    m_tray->setToolTip(tooltip);
    // show() does nothing on an icon that is already visible, so hiding it first forces a fresh
    // registration with the current host.
    m_tray->hide();
    m_tray->show();
    return m_tray->isVisible();
}

bool QtTrayBackend::modifyIcon(const QImage &icon, const QString &tooltip)
{
    // Updates only an icon that is already shown; false tells the caller that nothing was changed
    // and addIcon is needed.
    if (!m_tray->isVisible() || !hostAvailable())
        return false;
    m_tray->setIcon(QIcon(QPixmap::fromImage(icon)));
    m_tray->setToolTip(tooltip);
    return true;
}

void QtTrayBackend::deleteIcon()
{
    m_tray->hide();
}

void QtTrayBackend::setMenu(QMenu *menu)
{
    // QSystemTrayIcon does not take ownership of the menu, so it must outlive its use here.
    m_tray->setContextMenu(menu);
}
