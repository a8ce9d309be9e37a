#include "app/views/message/message_cleanup_sync.h"

#include "app/provider/user_info_vm.h"

MessageCleanupSync &MessageCleanupSync::instance()
{
    static MessageCleanupSync *sync = new MessageCleanupSync;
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
