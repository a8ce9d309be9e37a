#include "app/views/chat/chat.h"

Chat::Chat(QVariant argument, std::function<void()> onClose, QWidget *parent)
    : PlaceholderPage(QStringLiteral("聊天"), parent), m_argument(std::move(argument)),
      m_onClose(std::move(onClose))
{
    setObjectName(QStringLiteral("Chat"));
}

std::optional<SessionEntity> Chat::workspaceSession() const
{
    if (m_argument.metaType() == QMetaType::fromType<SessionEntity>())
        return m_argument.value<SessionEntity>();
    return std::nullopt;
}
