#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>

#include "devservice/dev_service.h"

// The control side of the stand-in service: what a test does in-process, the standalone program offers
// over HTTP under "/devservice/" (plain JSON both ways, answered only to loopback clients). Every HTTP
// operation calls the in-process one of the same name. One instance per DevService, made on first use.
//
// Answers are {"status": 10000, "data": ..., "msg": ""}; a bad request is status 10001 with a message; a
// client that is not on loopback gets HTTP 403.
//
//   POST devservice/users              {uid, phone, password, nickname}       data {"token": text}
//   POST devservice/groups             {gid, name, owner, ownerNickname,
//                                       members: [{uid, nickname, admin}]}     data {"gid": text}
//   POST devservice/frames/inject      {uid, typeu, dataContent, from?, fp?}  data {"sent": n}
//                                       (from: the service identity when missing, fp: a new one)
//   POST devservice/frames/redeliver   {fp, uid?}                             data {"sent": n}
//   POST devservice/notices            {uid, typeu, dataContent}              data {"sent": n}
//   POST devservice/failures           {refusePath, msg?, status?} | {allowPath} | {dropRelays: bool}
//                                       | {holdPath} (its replies wait) | {releasePath} (they go, and
//                                       the path answers again) | {reset: true} (also releases)
//                                                                              data {"dropRelays", "refused",
//                                                                              "held"}
//   POST devservice/collections        {uid, record: {...}} kept as given     data {"kept": true}
//   POST devservice/places             {pois: [...]} the nearby search's places from now on, kept as
//                                       given (MapPlaces)                      data {"kept": n}
//   GET  devservice/frames[?uid=U]     frames the IM side received (of U's sessions): [{connection,
//                                       session, user, text}] (tokens and other secrets redacted, also
//                                       inside a frame's dataContent)
//   GET  devservice/deliveries[?uid=U] frames the service delivered (to U): [{uid, frame}]
//   GET  devservice/requests[?path=P]  HTTP requests received, control requests left out: [{method,
//                                       path, params}] (passwords, codes and tokens redacted)
// The media room's control routes (devservice/media/rooms, devservice/media/failures) are answered by
// MediaRoomServer under the same rule, in-process as its rooms() and setFailures().
class ControlEndpoints : public QObject {
    Q_OBJECT
public:
    static ControlEndpoints &of(DevService &dev);

    // Answers the paths under "devservice/"; none for any other path.
    std::optional<DevService::Reply> handle(const DevService::Request &request);

    struct Member {
        QString uid;
        QString nickname;
        bool admin = false;
    };

    // A user who can sign in (AccountEndpoints) with a user record for getFriendsInfo when there is none
    // yet; answers the first token.
    QString addUser(const QString &uid, const QString &phone, const QString &password,
                    const QString &nickname);
    // A group named `name`, owned by `owner` (its first member, an admin), with the other members in order.
    void addGroup(const QString &gid, const QString &name, const QString &owner, const QString &ownerNickname,
                  const QList<Member> &members);
    // A data frame to every session of `uid`; an empty `from` is the service identity, an empty `fp` a new
    // one. Answers the number of frames sent.
    int injectFrame(const QString &uid, std::int64_t typeu, const QString &dataContent,
                    const QString &from = QString(), const QString &fp = QString());
    int redeliver(const QString &fp, const QString &uid = QString());
    int sendNotice(const QString &uid, std::int64_t typeu, const QString &dataContent);
    // A collection record of `uid` kept as given (malformed ones too), listed first by the query endpoint.
    // False when `record` is no object.
    bool addCollection(const QString &uid, const Json &record);
    // Applies one failure switch in the HTTP body's form; false when the object names none.
    bool setFailures(const Json &switches);

    Json frames(const QString &uid = QString()) const;
    Json deliveries(const QString &uid = QString()) const;
    Json requests(const QString &path = QString()) const;

private:
    explicit ControlEndpoints(DevService &dev);

    DevService &m_dev;
};
