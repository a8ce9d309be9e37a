#pragma once

#include <QMetaType>
#include <QString>

// What the friend picker is opened for. Type 1: send the picked people as personal cards to the
// conversation `toUserId` (chat type 0 one-to-one, 2 group) named `toNickName`.
struct SelectFriendEntity {
    int type = 0;
    QString toUserId;
    int chatType = 0;
    QString toNickName;

    bool operator==(const SelectFriendEntity &) const = default;
};

Q_DECLARE_METATYPE(SelectFriendEntity)
