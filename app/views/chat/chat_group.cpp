#include "app/views/chat/chat_group.h"

ChatGroup::ChatGroup(QVariant argument, std::function<void()> onClose, QWidget *parent)
    : PlaceholderPage(QStringLiteral("群聊"), parent), m_argument(std::move(argument)),
      m_onClose(std::move(onClose))
{
    setObjectName(QStringLiteral("ChatGroup"));
}

std::optional<SessionEntity> ChatGroup::workspaceSession() const
{
    if (m_argument.metaType() == QMetaType::fromType<SessionEntity>())
        return m_argument.value<SessionEntity>();
    return std::nullopt;
}
