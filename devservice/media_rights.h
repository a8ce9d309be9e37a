#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

#include "devservice/dev_service.h"

// Who may be in which room of the devservice's media room, and who may be heard there. A room's name tells
// what it is for:
//   - a meeting's code (MeetingEndpoints): the owner and those the meeting admitted through its join route
//     (with the password where it has one; a kicked user is never admitted again), until the meeting ends;
//     the owner and the holders of an unlocked, unmuted seat publish;
//   - a live room's code (LiveEndpoints): its streamer and its viewers (joined through the join route, not
//     kicked since) while it is on air; the streamer alone publishes;
//   - a call's channel (CallEndpoints): its two parties from the call's record; before the record exists the
//     caller, who asks for the room's token first, holds the channel alone;
//   - a room opened by the control route below: the identities it names.
// The token route hands a token out only to who is admitted (a free name goes to the first asker as a call
// channel about to be placed); the media room checks the same at every join and again whenever the owner
// of the room's rules reports a change (`changed`), so a kick, a lost seat or the end takes effect at once.
//
//   POST devservice/media/grants {room, identities: [identity]} (loopback only): opens `room` to these
//   identities (with publish rights), for tests and tools that use a room of no meeting, live or call.
class MediaRights : public QObject {
    Q_OBJECT
public:
    static MediaRights &of(DevService &dev);

    struct Access {
        bool admitted = false;
        bool publish = false;
        bool ended = false; // the room's meeting or live is over: the room closes
    };

    // What `identity` may do in `room`. A room no rule knows (no meeting, live, call, grant or claim) admits
    // whoever holds a token for it: the token route binds every name it hands out, so such a token was made
    // in-process.
    Access accessOf(const QString &room, const QString &identity) const;
    // Whether `room` is bound by any rule.
    bool knows(const QString &room) const;
    // The token route's decision for `user` asking for `room`: none when it may have one (a free name is
    // then held for `user` as a call channel), else the refusal's text.
    std::optional<QString> tokenRefusal(const QString &room, const QString &user);
    // The call channel `room` held by its caller before the call's record exists; empty when none.
    QString claimant(const QString &room) const { return m_claims.value(room); }

    // Told by the owners of the rules after any change of who is in a room, its seats or its end.
    void changed(const QString &room) { emit roomChanged(room); }

    void grant(const QString &room, const QSet<QString> &identities);

signals:
    void roomChanged(const QString &room);

private:
    explicit MediaRights(DevService &dev);
    std::optional<DevService::Reply> control(const DevService::Request &request);

    DevService &m_dev;
    QHash<QString, QString> m_claims;         // call channel -> its caller, until the record names both
    QHash<QString, QSet<QString>> m_granted; // rooms opened by the control route
};
