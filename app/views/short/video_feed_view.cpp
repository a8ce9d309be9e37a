/*
 * Gives the placeholder a fixed title and moves the posts in.
 */
#include "app/views/short/video_feed_view.h"

VideoFeedView::VideoFeedView(QList<DynamicsDetailEntity> posts, int mode, QWidget *parent)
    : PlaceholderPage(QStringLiteral("视频"), parent), m_posts(std::move(posts)), m_mode(mode)
{
    setObjectName(QStringLiteral("VideoFeedView"));
}
