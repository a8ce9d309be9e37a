#include "app/views/chat/chat_vm.h"

#include "engine/process_state.h"
#include "engine/services/audio_playback_service.h"

ChatVM &ChatVM::instance()
{
    static ChatVM *vm = new ChatVM;
    static const bool reset = process_state::registerReset("ChatVM", [] { vm->voicePlayers.clear(); });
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
