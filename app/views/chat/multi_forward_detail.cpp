#include "app/views/chat/multi_forward_detail.h"

MultiForwardDetail::MultiForwardDetail(std::optional<QVariant> argument, QWidget *parent)
    : PlaceholderPage(QStringLiteral("聊天记录"), parent), m_argument(std::move(argument))
{
    setObjectName(QStringLiteral("MultiForwardDetail"));
}
