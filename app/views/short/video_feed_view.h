#pragma once

#include <QList>

#include "app/components/placeholder_page.h"
#include "app/dynamics/entity/dynamics_detail_entity.h"

// The pager of video posts. It stands in until the video feed is built and keeps the posts and the mode it
// was opened with.
class VideoFeedView : public PlaceholderPage {
    Q_OBJECT
public:
    VideoFeedView(QList<DynamicsDetailEntity> posts, int mode, QWidget *parent = nullptr);

    const QList<DynamicsDetailEntity> &posts() const { return m_posts; }
    int mode() const { return m_mode; }

private:
    QList<DynamicsDetailEntity> m_posts;
    int m_mode;
};
