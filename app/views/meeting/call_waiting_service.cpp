#include "app/views/meeting/call_waiting_service.h"

#include "app/provider/user_info_vm.h"
#include "app/router/navigator.h"
#include "app/views/meeting/video_chat_vm.h"
#include "engine/process_state.h"

CallWaitingService &CallWaitingService::instance()
{
    static CallWaitingService *service = new CallWaitingService;
    static const bool reset = process_state::registerReset("CallWaitingService", [] {
        service->m_checking = false;
        service->m_incomingCall.reset();
    });
    (void)reset;
    // The invitation belongs to the call it opened; once that call ends it is no longer open.
    static const bool followsCall = [] {
        QObject::connect(&VideoChatVM::instance(), &VideoChatVM::callDisposed, service,
                         [] { service->m_incomingCall.reset(); });
        return true;
    }();
    (void)followsCall;
    return *service;
}

QCoro::Task<void> CallWaitingService::tryOpenLatestWaitingCall()
{
    if (m_checking || UserInfoVm::instance().currentUser().uid().isEmpty())
        co_return;
    m_checking = true;
    // Asking the service for the latest waiting call arrives with the calls subsystem; no call is opened
    // before then.
    m_checking = false;
}

bool CallWaitingService::openIncomingCall(const CallEntity &call)
{
    const bool valid =
        call.chanId && !call.chanId->isEmpty() && call.fromUserId && !call.fromUserId->isEmpty();
    VideoChatVM &calls = VideoChatVM::instance();
    if (!valid || calls.callInProgress() || calls.roomInProgress() || !Navigator::root())
        return false;
    m_incomingCall = call;
    calls.beginCall(call, false);
    emit incomingCallOpened(call);
    return true;
}
