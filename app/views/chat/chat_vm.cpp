#include "app/views/chat/chat_vm.h"

#include "engine/process_state.h"
#include "engine/services/audio_playback_service.h"

ChatVM &ChatVM::instance()
{
    static ChatVM *vm = new ChatVM;
    static const bool reset = process_state::registerReset("ChatVM", [] {
        vm->voicePlayers.clear();
        vm->m_targetId.clear();
        vm->m_targetChatType = 0;
    });
    (void)reset;
    return *vm;
}

void ChatVM::stopVoicePlayers()
{
    for (const auto &player : std::as_const(voicePlayers)) {
        if (player)
            player->stop();
    }
}

void ChatVM::reAddMessage()
{
    // The open conversation and its message list arrive with the messaging core; until then there is never
    // a newest message to reload from.
    if (!hasOpenConversationMessages())
        return;
}

void ChatVM::setTargetId(const QString &id, int chatType)
{
    m_targetId = id;
    m_targetChatType = chatType;
}

// The message store arrives with the messaging core: until then no conversation holds loaded messages, so
// there is nothing to forget, no page is ever accepted and a revoke finds nothing to remove.
void ChatVM::clearMessageList(const QString &id, bool notify)
{
    Q_UNUSED(id);
    Q_UNUSED(notify);
}

QCoro::Task<bool> ChatVM::getMessageList(QString fingerprint, int queryStatus)
{
    Q_UNUSED(fingerprint);
    Q_UNUSED(queryStatus);
    co_return false;
}

QCoro::Task<void> ChatVM::revokeMessage(QString id, QString fingerprint)
{
    Q_UNUSED(id);
    Q_UNUSED(fingerprint);
    co_return;
}
