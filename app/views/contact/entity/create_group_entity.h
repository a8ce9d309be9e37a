#pragma once

#include <QString>

// A chosen person: removed from a group, or picked for a new one.
struct CreateGroupEntity {
    QString nickname;
    QString user_uid;
};
