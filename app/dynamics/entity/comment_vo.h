#pragma once

#include <vector>

#include "app/dynamics/entity/comment.h"

// A top-level comment with the paging of its replies.
struct CommentVO {
    Comment comment;
    std::vector<Comment> replies; // loaded so far
    bool hasMore = true;
    bool loading = false;
    int page = 1; // the next reply page
    int pageSize = 10;

    CommentVO(std::vector<Comment> replies, Comment comment)
        : comment(std::move(comment)), replies(std::move(replies))
    {
    }
};
