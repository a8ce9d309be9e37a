#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/utils/ordered_hooks.h"

// The new-message notice: the prompt sound and the desktop notification of a message that arrived for a
// conversation that is not on screen, unless the user switched message notices off or muted that
// conversation. The receiving code decides when a message deserves a notice and calls this.
namespace message_notice {

// What the notice reads of a message body: its content `m` and its message type `ty`.
struct NoticeBody {
    std::optional<QString> m;
    std::int64_t ty = 0;
};

using TitleFunction = std::function<QString()>;

// Applies the settings, then plays the prompt (not awaited) and shows the notification (awaited) as asked.
// `title` is asked only when a notification is shown. Never throws: a failure ends the notice with a debug
// line, and the message itself is handled whether or not its notice worked.
// The conversation is its id and chat type (0 one-to-one, 2 group): its mute is its own.
QCoro::Task<void> _sendMessageNotice(QString conversationId, int chatType, NoticeBody body, bool playSound,
                                     bool showNotification, TitleFunction title);

// The notification's text for a body: the chat feature's one-line message preview, which the app root
// installs here. Without a hook the content itself is shown.
using PreviewHook = QString(const std::optional<QString> &content, std::int64_t type);
OrderedHooks<PreviewHook> &previewHooks();

// Where the two settings are read; the preferences by default. Tests replace them to hold a read open or
// to switch the account in between (an empty function restores the preference).
struct SettingsReads {
    // Message notices on (the user's global switch).
    std::function<QCoro::Task<bool>()> globalSwitch;
    // The conversation muted by the given user.
    std::function<QCoro::Task<bool>(QString conversationId, int chatType, QString userUid)> muted;
};
void setSettingsReads(SettingsReads reads);

} // namespace message_notice
