#include "app/views/meeting/video_chat_vm.h"

#include "engine/process_state.h"

VideoChatVM &VideoChatVM::instance()
{
    static VideoChatVM *vm = new VideoChatVM;
    static const bool reset = process_state::registerReset("VideoChatVM", [] {
        vm->m_callInProgress = false;
        vm->m_roomInProgress = false;
    });
    (void)reset;
    return *vm;
}

void VideoChatVM::setCallInProgress(bool active)
{
    if (m_callInProgress == active)
        return;
    m_callInProgress = active;
    emit changed();
}

void VideoChatVM::setRoomInProgress(bool active)
{
    if (m_roomInProgress == active)
        return;
    m_roomInProgress = active;
    emit changed();
}

void VideoChatVM::disposeVideo()
{
    if (!m_callInProgress)
        return;
    m_callInProgress = false;
    emit callDisposed();
    emit changed();
}
