#include "app/views/chat/red/red_packet_detail_view.h"

RedPacketDetailView::RedPacketDetailView(RedPacketArguments arguments, QWidget *parent)
    : PlaceholderPage(QStringLiteral("红包详情"), parent), m_arguments(std::move(arguments))
{
    setObjectName(QStringLiteral("RedPacketDetailView"));
}
