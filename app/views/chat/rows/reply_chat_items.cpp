/*
 * Plays the voice message quoted under a reply and counts its remaining seconds down in the row's
 * state. The body is parsed first; the player then gets the address, an error callback and a
 * progress callback, both of which check that the row is still there.
 */
#include "app/views/chat/rows/reply_chat_items.h"

#include <algorithm>

#include "app/views/chat/entity/chat_json_read.h"
#include "app/views/chat/entity/voice_msg_entity.h"
#include "app/views/chat/rows/chat_item_type.h"
#include "app/views/chat/rows/chat_row_actions.h"
#include "app/views/chat/voice/windows_voice_playback.h"
#include "l10n/s.h"

QCoro::Task<void> ReplyChatItems::playVoice(std::shared_ptr<ChatRowState> state, QString body,
                                            QPointer<QWidget> context, ChatRowActions *actions)
{
    std::optional<VoiceMsgEntity> voice;
    try {
        voice = VoiceMsgEntity::fromJson(chat_json::parseObject(body, "voice"));
    } catch (const std::exception &) {
    }
    if (!state)
        co_return;
    if (!voice) {
        if (!state->disposed)
            actions->toast(context.data(), S::current()->chat_voice_invalid());
        co_return;
    }
    // A missing duration counts as 0 and 90000 becomes 86400, which also keeps the later cast to
    // int in range.
    const std::int64_t duration = std::clamp<std::int64_t>(voice->voiceDuration.value_or(0), 0, 86400);
    // The coroutine's own parameter keeps the state alive while playback is awaited, so the
    // callbacks must test disposed as well as the lock.
    std::weak_ptr<ChatRowState> weak = state;
    auto onError = [weak, context, actions](const QString &message) {
        const std::shared_ptr<ChatRowState> s = weak.lock();
        if (s && !s->disposed)
            actions->toast(context.data(), message);
    };
    auto onProgress = [weak, duration](std::chrono::milliseconds position) {
        const std::shared_ptr<ChatRowState> s = weak.lock();
        if (!s || s->disposed)
            return;
        // With a duration of 12, a position of 3900 ms gives 3 whole seconds and 9 remaining.
        const std::int64_t whole = position.count() / 1000;
        s->quoteRemaining = int(std::clamp<std::int64_t>(duration - whole, 0, duration));
        if (s->repaint)
            s->repaint();
    };
    auto play = WindowsVoicePlayback::instance().play(&state->quoteOwner, voice->voiceUrl.value_or(QString()),
                                                      onError, onProgress);
    co_await std::move(play);
}
