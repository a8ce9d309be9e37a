/*
 * Parks a coroutine's handle in suspend() and resumes it from wake(), which both the timer and the
 * queued call posted by settle() reach.
 */
#include "plugins/media_ffi/ffi_answer_wait.h"

#include <algorithm>
#include <utility>

FfiAnswerWait::FfiAnswerWait(QSet<FfiAnswerWait *> *waits) : m_waits(waits)
{
    m_timeout.setSingleShot(true);
    QObject::connect(&m_timeout, &QTimer::timeout, this, [this] { wake(); });
    if (m_waits)
        m_waits->insert(this);
}

FfiAnswerWait::~FfiAnswerWait()
{
    if (m_waits)
        m_waits->remove(this);
}

void FfiAnswerWait::abandonAll(QSet<FfiAnswerWait *> &waits)
{
    // The set is emptied first and each wait's pointer cleared, so that abandon() does not alter
    // the set being looped over.
    for (FfiAnswerWait *wait : std::exchange(waits, {})) {
        wait->m_waits = nullptr;
        wait->abandon();
    }
}

void FfiAnswerWait::settle(const QString &failure)
{
    if (m_answer)
        return;
    m_answer = failure;
    // Never inside the caller: it is in the middle of reading the client's events.
    QMetaObject::invokeMethod(
        this, [this] { wake(); }, Qt::QueuedConnection);
}

void FfiAnswerWait::abandon()
{
    if (m_waits)
        m_waits->remove(this);
    m_waits = nullptr;
    m_abandoned = true;
    m_waiting = {};
    m_timeout.stop();
}

void FfiAnswerWait::suspend(std::coroutine_handle<> waiting, std::chrono::milliseconds timeout)
{
    if (m_abandoned)
        return; // its room went before it even waited
    m_waiting = waiting;
    m_timeout.start(std::max(std::chrono::milliseconds(1), timeout));
}

void FfiAnswerWait::wake()
{
    m_timeout.stop();
    // The handle is cleared before resuming: a second wake finds nothing, and the resumed
    // coroutine may destroy this object, so no member is touched afterwards.
    if (const std::coroutine_handle<> waiting = std::exchange(m_waiting, {}))
        waiting.resume();
}
