#include "app/views/chat/chat.h"

Chat::Chat(QVariant argument, QWidget *parent)
    : PlaceholderPage(QStringLiteral("聊天"), parent), m_argument(std::move(argument))
{
    setObjectName(QStringLiteral("Chat"));
}

std::optional<SessionEntity> Chat::workspaceSession() const
{
    if (m_argument.metaType() == QMetaType::fromType<SessionEntity>())
        return m_argument.value<SessionEntity>();
    return std::nullopt;
}
