#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

#include "app/views/chat/entity/chat_record.h"
#include "app/views/chat/rows/chat_row_model.h"

class ChatRowActions;

// What a message list hands every row it shows.
struct ChatListParams {
    // The list's long-press menu; `rect` is the content's rectangle in window coordinates.
    std::function<void(const ChatRecord &record, const QRect &rect)> onLongPressMenu;
    bool isMultiSelect = false;
    bool showReadMark = false;
    std::function<void(const QString &text)> onReEdit;
    // Replaces the default selection toggle (ChatVM::selectMessage).
    std::function<void(const ChatRecord &record)> onSelect;
    std::function<void(const ChatRecord &record)> onRetryImage;
    std::function<void(const ChatRecord &record)> onRetryVideo;
    // An own message that failed to send, tapped on its retry mark.
    std::function<void(const ChatRecord &record)> onRetrySend;

    // The retry of a chat screen: MessageHelp::resendMessage in that conversation.
    static std::function<void(const ChatRecord &record)> resendIn(const QString &conversationId,
                                                                  int chatType);
};

// The surroundings a row is laid out in; everything a layout depends on besides the record and the
// width, so a cached layout is valid exactly while these stay the same.
struct ChatRowEnv {
    bool dark = false;
    QColor card = QColor(0xFF, 0xFF, 0xFF);
    QColor onSurface = QColor(0x33, 0x33, 0x33);
    QColor divider = QColor(0xE5, 0xE5, 0xE5);
    QFont font; // the body font; smaller texts derive from it
    qreal dpr = 1.0;
    int chosenBubble = -1; // the signed-in user's bubble (own voice, reply, mention, call, notice rows)
    QString selfId;        // the signed-in user's id
    // Whether a local file exists; checked while laying out. Tests replace it.
    std::function<bool(const QString &path)> fileExists;

    // The environment of the running app: theme, chosen bubble and signed-in user.
    static ChatRowEnv current(const QFont &font, qreal dpr);
};

// What a row remembers while its record stays in the list: the seconds left of a playing voice message
// (per voice address) and whether the row is gone. The player sees the row's state as its owner.
struct ChatRowState {
    QHash<QString, int> voiceRemaining;
    bool disposed = false;
    // A quoted voice plays under its own owner (this member's address), apart from the row's own voice,
    // and counts down here; 0 shows the full length.
    char quoteOwner = 0;
    int quoteRemaining = 0;
    // Asks the view to paint the row again (set by the list holding the row).
    std::function<void()> repaint;
};

// Lays one ChatRecord out as a message row (time header, then the content its type calls for, in the
// row frame for the user-made types) and performs the row's taps.
class ChatItemType {
public:
    ChatItemType() = delete;

    static chat_rows::RowViewModel layout(const ChatRecord &record, const ChatListParams &params,
                                          const ChatRowEnv &env, int width,
                                          const ChatRowState *state = nullptr);

    // The device-pixel width a picture tile of `width` logical pixels asks for: ceil(dpr × width)
    // within 120..720.
    static int groupZonePixels(qreal dpr, qreal width);

    // Performs a tap on `hit` of the row of `record`. `context` is the widget the tap happened in;
    // `windowRect` the content's rectangle in window coordinates (for the long-press menu).
    static void perform(const chat_rows::HitArea &hit, const ChatRecord &record, const ChatListParams &params,
                        const std::shared_ptr<ChatRowState> &state, QWidget *context, ChatRowActions &actions,
                        const QRect &windowRect = QRect());

    // Starts, pauses or resumes the voice message of `text` for the row `state`: the label counts
    // down while it plays and returns to the full length when it stops.
    static QCoro::Task<void> playVoice(std::shared_ptr<ChatRowState> state, QString text,
                                       QPointer<QWidget> context, ChatRowActions *actions);
};
