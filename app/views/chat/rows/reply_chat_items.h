#pragma once

#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class ChatRowActions;
class QWidget;
struct ChatRowState;

// The quoted message under a reply: what it quotes (`reply`: the quoted text, picture address or JSON
// body), the reply's own text and the quoted type. ChatItemType lays its reduced form out inside the
// reply's quote box; taps act as on the full message. A quoted voice plays under the row state's
// quoteOwner, so it and the row's own voices stop each other only through the one player.
struct ReplyChatItems {
    QString reply;
    std::optional<QString> msg;
    std::int64_t replyType = 0;

    // Reads the voice body; unreadable: the toast "语音消息格式无效". Counts state->quoteRemaining down while
    // it plays (0 again when it stops); callbacks after the row went are dropped.
    static QCoro::Task<void> playVoice(std::shared_ptr<ChatRowState> state, QString body,
                                       QPointer<QWidget> context, ChatRowActions *actions);
};
