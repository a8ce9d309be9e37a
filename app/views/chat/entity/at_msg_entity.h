#pragma once

#include <QString>
#include <QStringList>

#include <optional>

#include "app/utils/json_util.h"

// The body of a group message that mentions people (type 10).
class AtMsgEntity {
public:
    std::optional<QString> content; // the message text
    QStringList userIds;            // the mentioned users; a missing list reads empty
    std::optional<double> isAll;    // 1 when everybody is mentioned, 0 otherwise

    bool mentionsEveryone() const { return isAll == 1.0; }

    static AtMsgEntity fromJson(const Json &json); // throws ChatJsonError
    // A mention of everybody writes `userIds` as null: the list means nothing then.
    Json toJson() const;
};
