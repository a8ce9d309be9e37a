#include "app/views/my/set/youth_mode_guard.h"

#include <QResizeEvent>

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
        if (m_child)
            m_child->setEnabled(false);
        m_lockPanel = new YouthModeLockedPanel(this);
        m_lockPanel->setGeometry(rect());
        m_lockPanel->show();
        m_lockPanel->raise();
        m_lockPanel->setFocus(Qt::OtherFocusReason);
        emit lockChanged(true);
        return;
    }
    if (!m_lockPanel)
        return;
    // Later, not now: the panel's own button may be what turned the mode off, still on the stack.
    YouthModeLockedPanel *panel = m_lockPanel;
    m_lockPanel = nullptr;
    panel->hide();
    panel->deleteLater();
    if (m_child)
        m_child->setEnabled(true);
    emit lockChanged(false);
}

void YouthModeGuard::resizeEvent(QResizeEvent *)
{
    if (m_child)
        m_child->setGeometry(rect());
    if (m_lockPanel)
        m_lockPanel->setGeometry(rect());
}
