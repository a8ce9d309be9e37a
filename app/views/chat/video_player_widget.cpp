#include "app/views/chat/video_player_widget.h"

VideoPlayerWidget::VideoPlayerWidget(std::optional<QVariant> argument, QWidget *parent)
    : PlaceholderPage(QStringLiteral("视频播放"), parent), m_argument(std::move(argument))
{
    setObjectName(QStringLiteral("VideoPlayerWidget"));
}
