/*
 * Gives tests a reference list of group record keys and a helper that reads the keys from a JSON
 * object. Both are a QStringList, so a single equality check covers a missing key, an extra one
 * and a change of position.
 */
#pragma once

#include <QString>
#include <QStringList>

#include "app/utils/json_util.h"

// The keys of a group record in the order the client writes them and the service answers them.
inline const QStringList kGroupRecordKeys = {"allPersonProhibitMsg",
                                             "beautifulAccount",
                                             "create_time",
                                             "create_user_name",
                                             "g_id",
                                             "g_member_count",
                                             "g_name",
                                             "g_owner_name",
                                             "g_owner_user_uid",
                                             "g_status",
                                             "groupNumber",
                                             "groupingVerification",
                                             "imIsInGroup",
                                             "max_member_count",
                                             "privacyGroups",
                                             "voiceMode",
                                             "worldChat",
                                             "g_notice_updatetime",
                                             "g_notice_updateuid",
                                             "g_notice_updatename",
                                             "desc",
                                             "isAdmin",
                                             "g_notice",
                                             "nickname_ingroup",
                                             "avatarUpdateTime"};

// An object's keys in their order.
inline QStringList jsonKeysOf(const Json &object)
{
    // An empty object leaves this list empty.
    QStringList keys;
    // The loop spells out the iterator because the key is read from it through key(). Only the top
    // level is walked: an object nested under "desc" would add "desc" and none of its own keys.
    // Nothing is sorted here, so the result follows the iteration order of Json.
    for (auto it = object.begin(); it != object.end(); ++it)
        keys << QString::fromStdString(it.key());
    return keys;
}
