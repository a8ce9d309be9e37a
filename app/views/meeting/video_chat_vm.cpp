#include "app/views/meeting/video_chat_vm.h"

#include "engine/process_state.h"

VideoChatVM &VideoChatVM::instance()
{
    static VideoChatVM *vm = new VideoChatVM;
    static const bool reset = process_state::registerReset("VideoChatVM", [] {
        vm->m_callInProgress = false;
        vm->m_roomInProgress = false;
        vm->m_call.reset();
        vm->m_isCaller = false;
    });
    (void)reset;
    return *vm;
}

void VideoChatVM::setCallInProgress(bool active)
{
    if (m_callInProgress == active)
        return;
    m_callInProgress = active;
    m_call.reset();
    m_isCaller = false;
    emit changed();
}

void VideoChatVM::setRoomInProgress(bool active)
{
    if (m_roomInProgress == active)
        return;
    m_roomInProgress = active;
    emit changed();
}

bool VideoChatVM::beginCall(const CallEntity &call, bool isCaller)
{
    if (m_callInProgress)
        return false;
    m_callInProgress = true;
    m_call = call;
    m_isCaller = isCaller;
    emit changed();
    return true;
}

QString VideoChatVM::peerId() const
{
    if (!m_call)
        return {};
    return (m_isCaller ? m_call->toUserId : m_call->fromUserId).value_or(QString());
}

QString VideoChatVM::roomId() const
{
    return m_call ? m_call->chanId.value_or(QString()) : QString();
}

void VideoChatVM::disposeVideo()
{
    if (!m_callInProgress)
        return;
    m_callInProgress = false;
    m_call.reset();
    m_isCaller = false;
    emit callDisposed();
    emit changed();
}
