#include "app/views/message/session_vm.h"

#include "app/utils/detached_task.h"
#include "engine/process_state.h"

SessionVm &SessionVm::instance()
{
    static SessionVm *vm = new SessionVm;
    static const bool reset = process_state::registerReset("SessionVm", [] { vm->clearAll(); });
    (void)reset;
    return *vm;
}

void SessionVm::clearAll()
{
    m_owner.clear();
    m_sessionList.clear();
    ++m_generation;
    m_syncRunning = false;
    m_lastSyncStart.reset();
    m_totalFlagNum = 0;
    emit changed();
}

QCoro::Task<bool> SessionVm::getNewSessionList(bool leading, bool quiet)
{
    Q_UNUSED(leading);
    Q_UNUSED(quiet);
    // No signed-in owner, or no cloud sync yet (the messaging core adds it): nothing completed.
    co_return false;
}

QCoro::Task<void> SessionVm::restoreForUser(std::optional<QString> userId)
{
    if (!userId || userId->isEmpty()) {
        clearAll();
        co_return;
    }
    if (*userId == m_owner)
        co_return;
    clearAll();
    m_owner = *userId;
    // The local conversation cache arrives with the messaging core; an unreadable cache is skipped, so
    // the list waits for the cloud sync.
    emit changed();
}

void SessionVm::syncIfDue()
{
    if (m_syncRunning || m_owner.isEmpty())
        return;
    const auto now = std::chrono::steady_clock::now();
    if (m_lastSyncStart && now - *m_lastSyncStart < kSyncInterval)
        return;
    m_lastSyncStart = now;
    startDetached(
        [](SessionVm *vm) -> QCoro::Task<void> {
            vm->m_syncRunning = true;
            co_await vm->getNewSessionList(false, true);
            vm->m_syncRunning = false;
        }(this),
        "SessionVm::syncIfDue");
}
