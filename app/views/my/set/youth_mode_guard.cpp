#include "app/views/my/set/youth_mode_guard.h"

#include <QApplication>
#include <QResizeEvent>

#include "app/components/overlay_host.h"
#include "app/views/chat/widget/popup_menu.h"

#include "app/views/my/set/youth_mode_locked_panel.h"
#include "app/views/my/set/youth_mode_service.h"

YouthModeGuard::YouthModeGuard(QWidget *child, QWidget *parent) : QWidget(parent), m_child(child)
{
    setObjectName(QStringLiteral("youthModeGuard"));
    if (!child) {
        child = new QWidget;
        m_child = child;
    }
    child->setParent(this);
    child->show();
    connect(&YouthModeService::instance(), &YouthModeService::changed, this, &YouthModeGuard::refresh);
    refresh();
}

QWidget *YouthModeGuard::child() const
{
    return m_child.data();
}

YouthModeLockedPanel *YouthModeGuard::lockPanel() const
{
    return m_lockPanel.data();
}

bool YouthModeGuard::isLocked() const
{
    return m_lockPanel != nullptr;
}

void YouthModeGuard::refresh()
{
    const bool locked = YouthModeService::instance().isTimeLocked();
    if (locked && m_lockPanel) {
        m_lockPanel->refresh();
        return;
    }
    if (locked) {
        closeMenus();
        if (m_child)
            m_child->setEnabled(false);
        // In the window's overlay host, when there is one, the panel lies above the menus and toasts
        // there as well as above the pages.
        OverlayHost *host = nullptr;
        for (QWidget *w = parentWidget(); w && !host; w = w->parentWidget())
            host = qobject_cast<OverlayHost *>(w);
        if (host) {
            m_lockPanel = new YouthModeLockedPanel(host);
            m_lockPanel->setProperty("overlayFillsHost", true);
            m_lockPanel->setGeometry(host->rect());
        } else {
            m_lockPanel = new YouthModeLockedPanel(this);
            m_lockPanel->setGeometry(rect());
        }
        m_lockPanel->show();
        m_lockPanel->raise();
        m_lockPanel->setFocus(Qt::OtherFocusReason);
        emit lockChanged(true);
        return;
    }
    if (!m_lockPanel)
        return;
    // Later, not now: the panel's own button may be what turned the mode off, still on the stack.
    QPointer<YouthModeLockedPanel> panel = m_lockPanel;
    m_lockPanel = nullptr;
    panel->hide();
    panel->deleteLater();
    if (m_child)
        m_child->setEnabled(true);
    emit lockChanged(false);
}

YouthModeGuard::~YouthModeGuard()
{
    // A panel in the overlay host is not this guard's child.
    delete m_lockPanel.data();
}

void YouthModeGuard::closeMenus()
{
    // Whatever was open when the lock came goes: it would stay usable above or beside the panel.
    for (int left = 16; left > 0; --left) {
        PopupMenu *menu = PopupMenu::showingIn(window());
        if (!menu)
            break;
        menu->dismiss();
    }
    for (int left = 16; left > 0; --left) {
        QWidget *popup = QApplication::activePopupWidget();
        if (!popup)
            break;
        popup->close();
    }
}

void YouthModeGuard::resizeEvent(QResizeEvent *)
{
    if (m_child)
        m_child->setGeometry(rect());
    if (m_lockPanel && m_lockPanel->parentWidget() == this)
        m_lockPanel->setGeometry(rect());
}
