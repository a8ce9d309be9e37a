#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

#include "devservice/dev_service.h"

// The live-room side of the stand-in service: what the chat's live card calls before it opens a room.
// One instance per DevService, made on first use.
//
//   POST io-live/api/live/join/room   {liveRoomCode, liveRoomNo, userId} (envelope): status 10000, no data;
//                                     10001 without a room number or user
//   GET  io-live/api/live/token       roomName, userId, userName: data {"token": "live-<roomName>-<userId>"};
//                                     10001 without a room name or user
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

    static QString tokenFor(const QString &roomName, const QString &userId);

private:
    explicit LiveEndpoints(DevService &dev);

    bool m_joinFails = false;
    bool m_tokenFails = false;
    QList<QString> m_joins;
    QList<QString> m_tokens;
};
