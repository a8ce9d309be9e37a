#include "app/views/message/message_cleanup_sync.h"

#include "app/provider/user_info_vm.h"
#include "engine/process_state.h"

MessageCleanupSync &MessageCleanupSync::instance()
{
    static MessageCleanupSync *sync = new MessageCleanupSync;
    // No run going on, none counted, none recent.
    static const bool reset = process_state::registerReset("MessageCleanupSync", [] {
        sync->m_running = false;
        sync->m_runCount = 0;
        sync->m_lastRunStart.reset();
    });
    (void)reset;
    return *sync;
}

QCoro::Task<void> MessageCleanupSync::sync(bool force)
{
    if (m_running || UserInfoVm::instance().currentUser().uid().isEmpty())
        co_return;
    const auto now = std::chrono::steady_clock::now();
    if (!force && m_lastRunStart && now - *m_lastRunStart < kMinInterval)
        co_return;
    m_running = true;
    m_lastRunStart = now;
    ++m_runCount;
    // The paged fetch of pending removals arrives with the messaging core.
    m_running = false;
}
