#include "app/views/meeting/call_waiting_service.h"

#include "app/provider/user_info_vm.h"
#include "engine/process_state.h"

CallWaitingService &CallWaitingService::instance()
{
    static CallWaitingService *service = new CallWaitingService;
    static const bool reset =
        process_state::registerReset("CallWaitingService", [] { service->m_checking = false; });
    (void)reset;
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
