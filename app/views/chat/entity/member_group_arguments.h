#pragma once

#include <QMetaType>
#include <QString>

#include "app/utils/json_util.h"

// What the group member page is opened for, and in which group. The route "/memberGroup" carries it.
struct MemberGroupArguments {
    // The page's jobs.
    enum Use : int {
        viewMembers = 1,
        inviteFriends = 2,
        removeMembers = 3,
        addAdmins = 4,
        muteMembers = 5,
        transferOwner = 6,
        mention = 7,
        redPacketClaimer = 8,
    };

    int useType = viewMembers;
    QString gId;

    static bool isKnownUse(int useType) { return useType >= viewMembers && useType <= redPacketClaimer; }

    // {"useType", "gId"}.
    Json toJson() const;
    bool operator==(const MemberGroupArguments &) const = default;
};

Q_DECLARE_METATYPE(MemberGroupArguments)
