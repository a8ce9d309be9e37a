#pragma once

#include "app/views/contact/select_friend_return_info.h"

// The user picker of the post editors: the friends, then the users the signed-in user follows (each person
// once; the friends alone when the follow list does not load). Confirms as SelectFriendReturnInfo.
class SelectFriendReturnInfoAndFollow : public SelectFriendReturnInfo {
    Q_OBJECT
public:
    explicit SelectFriendReturnInfoAndFollow(QWidget *parent = nullptr);
};
