#pragma once

#include <QMetaType>
#include <QString>

// The one member who may claim an exclusive red packet, as the group member picker hands it back: the
// member's user id and the nickname the member goes by in the group.
struct RedEnvelopeSelectResult {
    QString userId;
    QString nicknameInGroup;

    bool operator==(const RedEnvelopeSelectResult &) const = default;
};

Q_DECLARE_METATYPE(RedEnvelopeSelectResult)
