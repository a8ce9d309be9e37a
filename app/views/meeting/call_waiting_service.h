#pragma once

#include <QObject>

#include <QCoro/QCoroTask>

// Opens the newest call still waiting for the user as an incoming call (process-wide). The calls
// subsystem fills the request and the incoming-call page.
class CallWaitingService : public QObject {
    Q_OBJECT
public:
    static CallWaitingService &instance();

    // Never fails to its caller; nothing while a check already runs.
    QCoro::Task<void> tryOpenLatestWaitingCall();

    bool isChecking() const { return m_checking; }

private:
    CallWaitingService() = default;

    bool m_checking = false;
};
