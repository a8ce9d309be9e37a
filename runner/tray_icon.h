#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

#include "runner/tray_backend.h"

class QMenu;
class QTimer;
class QWidget;

// The program's notification-area icon for the life of the main window: tooltip with the unread count, a
// badge that blinks while the count is positive, click-to-restore, the menu "打开主页面" / "退出", and the
// title-bar close that only hides the window while the icon is present.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    enum MenuId { kMenuDismissed = 0, kMenuOpen = 1, kMenuExit = 2 };
    // Half a blink cycle; tests shorten it.
    static int blinkPeriodMs;

    // `backend` is owned. `baseIcon` is the program icon at the small-icon size; a null image means there is
    // no icon at all (nothing is added, the close button closes).
    TrayIcon(QWidget *ownerWindow, std::unique_ptr<TrayBackend> backend, const QImage &baseIcon,
             QObject *parent = nullptr);
    ~TrayIcon() override;

    // Puts the current icon and tooltip into the notification area; true when the icon is present.
    bool UpdateIcon();
    void SetUnreadCount(qint64 count);

    // The title-bar close (button, window menu, Alt+F4): true when the window was hidden to the tray instead.
    bool HandleCloseRequest();
    void HandleMenuChoice(int id);

    // Shows the window again (restored if minimised) and brings it to the front.
    static void RestoreAndActivate(QWidget *window);

    qint64 unreadCount() const { return m_unreadCount; }
    bool iconAdded() const { return m_iconAdded; }
    bool showingBadge() const { return m_showingBadge; }
    bool blinkTimerRunning() const { return m_blinkTimerRunning; }
    const QImage &baseIcon() const { return m_baseIcon; }
    const QImage &badgeIcon() const { return m_badgeIcon; }
    QMenu *menu() const { return m_menu.get(); }
    TrayBackend *backend() const { return m_backend.get(); }

signals:
    // "退出" was chosen: the owner closes for real (not to the tray).
    void exitRequested();

private:
    void onHostRestarted();
    void onHostVanished();
    void onActivated(TrayBackend::Activation activation);
    void onBlinkTick();
    void stopBlinking();

    QPointer<QWidget> m_ownerWindow;
    std::unique_ptr<TrayBackend> m_backend;
    QImage m_baseIcon;
    QImage m_badgeIcon;
    qint64 m_unreadCount = 0;
    bool m_iconAdded = false;
    bool m_showingBadge = false;
    bool m_blinkTimerRunning = false;
    QTimer *m_blinkTimer = nullptr;
    std::unique_ptr<QMenu> m_menu;
};
