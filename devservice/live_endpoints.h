#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

#include "devservice/dev_service.h"
#include "devservice/media_token.h"

// The live-room side of the stand-in service: what the chat's live card calls before it opens a room.
// One instance per DevService, made on first use.
//
//   POST io-live/api/live/join/room   {liveRoomCode, liveRoomNo, userId} (envelope): status 10000, no data;
//                                     10001 without a room number or user
//   GET  io-live/api/live/token       roomName, userId, userName: data {"token": the media room's access
//                                     token (media_token::sign: sub userId, name userName, room roomName,
//                                     valid from now for 6 h)}; 10001 without a room name or user, and when
//                                     the request's headers do not prove userId (AccountEndpoints::callerOf):
//                                     a token is handed out only to the user it names
// A switch makes either refuse (10001, "直播间暂不可用") so tests see the card stop at that step.
class LiveEndpoints : public QObject {
    Q_OBJECT
public:
    static LiveEndpoints &of(DevService &dev);

    std::optional<DevService::Reply> handle(const DevService::Request &request);

    void setJoinFails(bool fails) { m_joinFails = fails; }
    void setTokenFails(bool fails) { m_tokenFails = fails; }

    // "<liveRoomNo>/<userId>" of every accepted join, in order.
    const QList<QString> &joins() const { return m_joins; }
    // "<roomName>/<userId>/<userName>" of every token handed out, in order.
    const QList<QString> &tokens() const { return m_tokens; }

    // The media room's tokens: signed with a secret made for this instance, read with the injected clock.
    QByteArray mediaToken(const media_token::Grant &grant) const;
    // A grant valid from now for kLifetimeSeconds.
    media_token::Grant grantFor(const QString &identity, const QString &name, const QString &room) const;
    media_token::Checked checkMediaToken(const QByteArray &token) const;
    // Seconds since the epoch; the system clock unless tests set one.
    qint64 now() const;
    void setClock(std::function<qint64()> secondsNow) { m_clock = std::move(secondsNow); }

private:
    explicit LiveEndpoints(DevService &dev);

    DevService &m_dev;
    QByteArray m_secret;
    std::function<qint64()> m_clock;

    bool m_joinFails = false;
    bool m_tokenFails = false;
    QList<QString> m_joins;
    QList<QString> m_tokens;
};
