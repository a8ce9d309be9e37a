#pragma once

#include <QString>

// A user put someone on their black list (isBlackmail "1") or took them off (any other value).
struct BlackRefreshEvent {
    QString friendUserUid;
    QString isBlackmail;
    QString localUserUid;
};
