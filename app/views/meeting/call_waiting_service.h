#pragma once

#include <QObject>

#include <QCoro/QCoroTask>

#include <optional>

#include "app/views/meeting/call_entity.h"

// Opens the newest call still waiting for the user as an incoming call (process-wide). The calls
// subsystem fills the request and the incoming-call page.
class CallWaitingService : public QObject {
    Q_OBJECT
public:
    static CallWaitingService &instance();

    // Never fails to its caller; nothing while a check already runs.
    QCoro::Task<void> tryOpenLatestWaitingCall();

    bool isChecking() const { return m_checking; }

    // Presents an incoming call and marks a call as active. False, doing nothing, when the call lacks its
    // channel or caller, a call or room is already active, or no root navigator is mounted. The incoming-call
    // screen comes with the calls subsystem; until then the call is kept as the open invitation and announced
    // through incomingCallOpened, which is where that screen will attach.
    bool openIncomingCall(const CallEntity &call);
    // The invitation openIncomingCall last presented; cleared when the call ends.
    const std::optional<CallEntity> &incomingCall() const { return m_incomingCall; }

signals:
    void incomingCallOpened(const CallEntity &call);

private:
    CallWaitingService() = default;

    bool m_checking = false;
    std::optional<CallEntity> m_incomingCall;
};
