#include "app/dynamics/entity/post_cell.h"

PostCell PostCell::fromPost(const DynamicsDetailEntity &post)
{
    PostCell cell;
    cell.id = post.id.value_or(0);
    // The entity keeps the text "null" for a user id the service left out.
    cell.userId = post.userId == QLatin1String("null") ? QString() : post.userId;
    if (post.fileUrls && !post.fileUrls->isEmpty())
        cell.cover = post.fileUrls->first();
    cell.record = post;
    cell.isLike = post.isLike == 1;
    cell.title = post.title.value_or(QString());
    cell.userNickName = post.userNickName.value_or(QString());
    cell.likeTotal = post.likeTotal;
    cell.type = post.type.value_or(1);
    return cell;
}
