#pragma once

#include <QString>

#include <cstdint>

#include "app/dynamics/entity/dynamics_detail_entity.h"

// What a cell of a post grid shows of one post, with the post itself for the page a tap opens.
struct PostCell {
    std::int64_t id = 0;
    QString userId;
    QString cover; // the first picture (or a video's cover), "" when the post has none
    DynamicsDetailEntity record;
    bool isLike = false;
    QString title;
    QString userNickName;
    std::int64_t likeTotal = 0;
    std::int64_t type = 1; // 0 text only, 1 pictures, 2 video

    static PostCell fromPost(const DynamicsDetailEntity &post);
};
