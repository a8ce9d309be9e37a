#include "app/views/message/index.h"

Index::Index(bool isActive, std::optional<SessionEntity> desktopSession, QWidget *parent)
    : PlaceholderPage(QStringLiteral("消息"), parent), m_isActive(isActive),
      m_desktopSession(std::move(desktopSession))
{
    setObjectName(QStringLiteral("Index"));
}

void Index::setActive(bool isActive)
{
    m_isActive = isActive;
}

void Index::setDesktopSession(std::optional<SessionEntity> session)
{
    m_desktopSession = std::move(session);
}
