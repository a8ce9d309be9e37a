#pragma once

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

#include "app/utils/json_util.h"
#include "app/views/meeting/call_entity.h"

// The caller's waiting record on the service and the incoming call screen (process-wide, UI thread only).
// The record lets a call reach a user whose client missed the invitation frame (signed out, link down,
// window away): the caller creates it before inviting, the callee answers it when taking the call, either
// side deletes it when the call connects or ends, and the latest check presents one still open.
class CallWaitingService : public QObject {
    Q_OBJECT
public:
    static CallWaitingService &instance();

    // Channel, caller and callee each present and not blank.
    static bool isValidCall(const CallEntity &call);
    // The record in the data of an answer or latest reply: a JSON text or an object; an object's non-empty
    // text "callData" is the record (its other keys are ignored), else the object is. None for anything else
    // and for what does not read as a record.
    static std::optional<CallEntity> parseCall(const Json &data);

    // Keeps the caller's record on the service. Sends nothing for an invalid record; never fails.
    QCoro::Task<void> create(CallEntity call);
    // Tells the service that the callee takes the call; answers whether the call is still on. A record the
    // service cannot confirm (invalid, refused, unreachable) goes ahead; only a success reply without this
    // call's record means the caller has given up.
    QCoro::Task<bool> answer(CallEntity call);
    // Removes the record of the channel; nothing for an empty id; never fails. Mostly started unawaited.
    QCoro::Task<void> deleteCall(QString chanId);

    // Presents the call screen for an incoming call and marks the line busy. False, doing nothing, for an
    // invalid record, while a call or a room is active, or without a root navigator. The screen goes to the
    // window's call host, else onto the root navigator. Nothing is sent to the caller here.
    bool openIncomingCall(const CallEntity &call);
    // Asks the service for the newest call still waiting for the signed-in user and presents it. Returns at
    // once while a check runs, while busy, signed out or before the root navigator exists; never fails.
    QCoro::Task<void> tryOpenLatestWaitingCall();

    bool isChecking() const { return m_checking; }
    // The invitation openIncomingCall last presented; cleared when the call ends.
    const std::optional<CallEntity> &incomingCall() const { return m_incomingCall; }

signals:
    void incomingCallOpened(const CallEntity &call);

private:
    CallWaitingService() = default;
    QCoro::Task<void> checkLatest();

    bool m_checking = false;
    std::optional<CallEntity> m_incomingCall;
};
