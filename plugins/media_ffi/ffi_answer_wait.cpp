#include "plugins/media_ffi/ffi_answer_wait.h"

#include <algorithm>
#include <utility>

FfiAnswerWait::FfiAnswerWait()
{
    m_timeout.setSingleShot(true);
    QObject::connect(&m_timeout, &QTimer::timeout, this, [this] { wake(); });
}

FfiAnswerWait::~FfiAnswerWait() = default;

void FfiAnswerWait::settle(const QString &failure)
{
    if (m_answer)
        return;
    m_answer = failure;
    // Never inside the caller: it is in the middle of reading the client's events.
    QMetaObject::invokeMethod(
        this, [this] { wake(); }, Qt::QueuedConnection);
}

void FfiAnswerWait::suspend(std::coroutine_handle<> waiting, std::chrono::milliseconds timeout)
{
    m_waiting = waiting;
    m_timeout.start(std::max(std::chrono::milliseconds(1), timeout));
}

void FfiAnswerWait::wake()
{
    m_timeout.stop();
    if (const std::coroutine_handle<> waiting = std::exchange(m_waiting, {}))
        waiting.resume();
}
