#include "app/views/message/index.h"

Index::Index(bool desktopWorkspace, std::optional<QString> selectedSessionKey, QWidget *parent)
    : PlaceholderPage(QStringLiteral("消息"), parent), m_desktopWorkspace(desktopWorkspace),
      m_selectedSessionKey(std::move(selectedSessionKey))
{
    setObjectName(QStringLiteral("Index"));
}
