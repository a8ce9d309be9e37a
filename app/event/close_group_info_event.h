#pragma once

#include <QString>

// Pages of a group close: the user left or was removed (reason 1) or the group was dissolved (reason 2).
struct CloseGroupInfoEvent {
    QString groupId;
    int reason = 0;
};
