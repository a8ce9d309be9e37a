#include "runner/tray_icon.h"

#include "runner/badge_icon.h"
#include "runner/tray_text.h"

#include <QAction>
#include <QMenu>
#include <QTimer>
#include <QWidget>

int TrayIcon::blinkPeriodMs = 550;

TrayIcon::TrayIcon(QWidget *ownerWindow, std::unique_ptr<TrayBackend> backend, const QImage &baseIcon,
                   QObject *parent)
    : QObject(parent), m_ownerWindow(ownerWindow), m_backend(std::move(backend)), m_baseIcon(baseIcon)
{
    connect(m_backend.get(), &TrayBackend::hostRestarted, this, &TrayIcon::onHostRestarted);
    connect(m_backend.get(), &TrayBackend::hostVanished, this, &TrayIcon::onHostVanished);
    connect(m_backend.get(), &TrayBackend::activated, this, &TrayIcon::onActivated);

    if (!m_baseIcon.isNull())
        m_badgeIcon = badge_icon::drawBadge(m_baseIcon, m_baseIcon.width());

    m_blinkTimer = new QTimer(this);
    m_blinkTimer->setTimerType(Qt::CoarseTimer);
    connect(m_blinkTimer, &QTimer::timeout, this, &TrayIcon::onBlinkTick);

    m_menu = std::make_unique<QMenu>();
    QAction *open = m_menu->addAction(QStringLiteral("打开主页面"));
    open->setData(int(kMenuOpen));
    m_menu->addSeparator();
    QAction *exit = m_menu->addAction(QStringLiteral("退出"));
    exit->setData(int(kMenuExit));
    m_menu->setDefaultAction(open);
    connect(m_menu.get(), &QMenu::triggered, this, [this](QAction *action) {
        // Like a posted message: the choice takes effect once the menu has closed.
        const int id = action->data().toInt();
        QMetaObject::invokeMethod(
            this, [this, id] { HandleMenuChoice(id); }, Qt::QueuedConnection);
    });
    m_backend->setMenu(m_menu.get());

    UpdateIcon();
}

TrayIcon::~TrayIcon()
{
    stopBlinking();
    m_showingBadge = false;
    m_backend->setMenu(nullptr);
    m_backend->deleteIcon();
    m_iconAdded = false;
}

bool TrayIcon::UpdateIcon()
{
    if (m_baseIcon.isNull())
        return false;
    const QImage &icon = (m_showingBadge && !m_badgeIcon.isNull()) ? m_badgeIcon : m_baseIcon;
    const QString tooltip = tray_text::tooltipFor(m_unreadCount);
    if (m_iconAdded && m_backend->modifyIcon(icon, tooltip))
        return true;
    m_iconAdded = m_backend->addIcon(icon, tooltip);
    return m_iconAdded;
}

void TrayIcon::SetUnreadCount(qint64 count)
{
    if (count == m_unreadCount)
        return;
    const qint64 previous = m_unreadCount;
    m_unreadCount = count;
    if (count == 0) {
        stopBlinking();
        m_showingBadge = false;
    } else if (previous <= 0) {
        m_showingBadge = true;
        if (!m_badgeIcon.isNull()) {
            m_blinkTimer->start(blinkPeriodMs);
            m_blinkTimerRunning = m_blinkTimer->isActive();
        }
    }
    UpdateIcon();
}

bool TrayIcon::HandleCloseRequest()
{
    if (!UpdateIcon())
        return false;
    if (m_ownerWindow)
        m_ownerWindow->hide();
    return true;
}

void TrayIcon::HandleMenuChoice(int id)
{
    switch (id) {
    case kMenuOpen:
        RestoreAndActivate(m_ownerWindow);
        break;
    case kMenuExit:
        emit exitRequested();
        break;
    default:
        break;
    }
}

void TrayIcon::RestoreAndActivate(QWidget *window)
{
    if (window == nullptr)
        return;
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
}

void TrayIcon::onHostRestarted()
{
    m_iconAdded = false;
    if (!UpdateIcon() && m_ownerWindow && !m_ownerWindow->isVisible())
        RestoreAndActivate(m_ownerWindow);
}

void TrayIcon::onHostVanished()
{
    m_iconAdded = false;
    // A hidden window with no icon left could never be brought back.
    if (m_ownerWindow && !m_ownerWindow->isVisible())
        RestoreAndActivate(m_ownerWindow);
}

void TrayIcon::onActivated(TrayBackend::Activation activation)
{
    if (activation == TrayBackend::Activation::Select || activation == TrayBackend::Activation::DoubleClick)
        RestoreAndActivate(m_ownerWindow);
}

void TrayIcon::onBlinkTick()
{
    if (!m_blinkTimerRunning)
        return;
    m_showingBadge = !m_showingBadge;
    UpdateIcon();
}

void TrayIcon::stopBlinking()
{
    if (m_blinkTimerRunning) {
        m_blinkTimer->stop();
        m_blinkTimerRunning = false;
    }
}
