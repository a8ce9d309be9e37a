#pragma once

#include <cstdint>
#include <functional>

#include "app/dynamics/comment_sheet/comment_bottom_sheet.h"

class ShortPlayController;
class VideoFeedVm;

// The comment sheet of an episode pager: on white with rounded top corners; the list empties on a refresh
// and fills when page 1 lands, load more ends its indicator at once; the owner's comment menu shows "置顶".
class ShortPlayCommentBottomSheet {
public:
    ShortPlayCommentBottomSheet() = delete;
    static CommentSheetSource sourceOf(ShortPlayController *controller, std::function<void()> pausePlayer);
    static CommentBottomSheet *open(ShortPlayController *controller, QWidget *context,
                                    std::function<void()> pausePlayer);
};

// The comment sheet of a video feed's post `postId`: a refresh and load more keep their indicators until
// the page arrived.
class VideoFeedCommentBottomSheet {
public:
    VideoFeedCommentBottomSheet() = delete;
    static CommentSheetSource sourceOf(VideoFeedVm *vm, std::int64_t postId,
                                       std::function<void()> pausePlayer);
    static CommentBottomSheet *open(VideoFeedVm *vm, std::int64_t postId, QWidget *context,
                                    std::function<void()> pausePlayer);
};
