#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QObject>
#include <QString>

#include <optional>

#include "app/im/protocol.h"
#include "devservice/dev_service.h"

// The call side of the stand-in service: the callers' waiting records (in memory, kept until deleted) and
// the IM call signals. One instance per DevService, made with it (the IM side needs it from the start).
//
//   POST io-im/api/call/waiting/create  chanId, fromUserId, fromUserName, toUserId, toUserName, mode,
//                                       callData: kept when the caller the request proves is fromUserId and
//                                       the channel is new; else 10001
//   POST io-im/api/call/waiting/answer  chanId, toUserId: only the record's callee; an open record is marked
//                                       answered and answered as data ({..., "callData": text}); a channel
//                                       without a record: 10000 with data null
//   POST io-im/api/call/waiting/delete  chanId: either party removes the record
//   GET  io-im/api/call/waiting/latest  toUserId: the caller's newest open record not yet answered, else
//                                       data null
//
// IM frames: typeu 17 (invitation) and 18 (refusal) go on to every session of `to` with `from` set to the
// sender's session. An invitation whose fromUserId is not the sender's user, or whose toUserId is not the
// frame's `to`, is refused and listed with MessageEndpoints' refusals.
//
// Control (loopback only):
//   GET  devservice/calls/waiting   -> [{"record", "answered", "asText"}], oldest first
//   POST devservice/calls/waiting   {"record", "asText"}: keeps the record exactly as given (a malformed one
//                                   too); replies carry it as its JSON text when asText
class CallEndpoints : public QObject {
    Q_OBJECT
public:
    static constexpr std::int64_t kInvite = 17;
    static constexpr std::int64_t kRefuse = 18;

    static CallEndpoints &of(DevService &dev);

    std::optional<DevService::Reply> handle(const DevService::Request &request);

    struct Waiting {
        Json record; // an object as created; as given when kept through the control side
        bool answered = false;
        bool asText = false; // replies carry the record as its JSON text
    };
    const QList<Waiting> &records() const { return m_records; }
    // Keeps `record` as given as the newest record.
    void keep(const Json &record, bool asText = false);
    // The two parties (caller, callee) of the call on `chanId` as its record named them; kept after the
    // record is deleted (the call goes on in its media room). None for a channel no record named.
    std::optional<QPair<QString, QString>> partiesOf(const QString &chanId) const;

private:
    explicit CallEndpoints(DevService &dev);

    void onDataFrame(int connection, const Protocol &frame);
    // The index of the record of `chanId`; -1 when there is none.
    int indexOf(const QString &chanId) const;
    Json replyData(const Waiting &w) const;

    DevService::Reply create(const DevService::Request &request, const Json &params);
    DevService::Reply answer(const DevService::Request &request, const Json &params);
    DevService::Reply remove(const DevService::Request &request, const Json &params);
    DevService::Reply latest(const DevService::Request &request, const Json &params) const;
    std::optional<DevService::Reply> control(const DevService::Request &request);

    DevService &m_dev;
    QList<Waiting> m_records; // oldest first
    QHash<QString, QPair<QString, QString>> m_parties; // by chanId: caller, callee
};
