#pragma once

class CirclePostModel;
class PostGridModel;

// Keeps a page's posts in step with the likes the app fires (DynamicsLikeEvent): the first copy of the post
// takes the new state and total (0 when the event has none); an event for a post not listed changes nothing.
// The subscription ends with `grid` or `cards`, whichever is given (the other null).
namespace post_like_follower {

void follow(PostGridModel *grid, CirclePostModel *cards);

} // namespace post_like_follower
