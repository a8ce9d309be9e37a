/*
 * Turns an arrived message into a prompt sound and a desktop notification if the user's settings
 * allow them. _sendMessageNotice() wraps notify() and absorbs its failures. notify() reads the
 * global switch, then the conversation's mute, and only then starts the sound and sends the
 * notification. The reads go to SpUtil unless setSettingsReads() has supplied a function for them.
 */
#include "app/im/notice/message_notice.h"

#include <QDebug>

#include <utility>

#include "app/im/notice/audio_notice.h"
#include "app/im/notice/notification_notice.h"
#include "app/utils/detached_task.h"
#include "app/utils/sp_util.h"
#include "engine/process_state.h"

namespace message_notice {

namespace {

SettingsReads &settingsReads()
{
    static SettingsReads reads;
    return reads;
}

PROCESS_STATE_RESET("message_notice.settings", [] { settingsReads() = {}; });

QCoro::Task<bool> readGlobalSwitch()
{
    if (const auto &read = settingsReads().globalSwitch)
        return read();
    return SpUtil::getGlobalMessageNotify();
}

QCoro::Task<bool> readMuted(const QString &conversationId, int chatType, const QString &userUid)
{
    if (const auto &read = settingsReads().muted)
        return read(conversationId, chatType, userUid);
    return SpUtil::getMessageNotify(conversationId, chatType, userUid);
}

QString previewOf(const NoticeBody &body)
{
    const auto &hooks = previewHooks();
    if (hooks.isEmpty())
        return body.m.value_or(QString());
    // Only the first result is used; the isEmpty() check above keeps front() off an empty list.
    return hooks.collect(body.m, body.ty).front();
}

QCoro::Task<void> notify(QString conversationId, int chatType, NoticeBody body, bool playSound,
                         bool showNotification, TitleFunction title)
{
    // Taken before the first suspension, so the mute is read for the account the notice began
    // under and a switch can be noticed afterwards.
    const QString userUid = SpUtil::currentUserUid();
    auto readingSwitch = readGlobalSwitch();
    const bool noticesOn = co_await std::move(readingSwitch);
    if (!noticesOn)
        co_return;
    auto readingMute = readMuted(conversationId, chatType, userUid);
    const bool muted = co_await std::move(readingMute);
    if (muted)
        co_return;
    // An account switch during the reads: this notice belongs to the previous account.
    if (SpUtil::currentUserUid() != userUid)
        co_return;
    // Detached, so a sound that lasts seconds does not hold the notification back.
    if (playSound)
        startDetached(AudioNotice::instance().playPromptAudio(), "AudioNotice.playPromptAudio");
    if (showNotification) {
        // Asked only after all checks have passed; an empty function gives an empty heading.
        const QString heading = title ? title() : QString();
        const QString text = previewOf(body);
        auto sending = NotificationNotice::instance().send(heading, text);
        co_await std::move(sending);
    }
}

} // namespace

OrderedHooks<PreviewHook> &previewHooks()
{
    static OrderedHooks<PreviewHook> hooks("message_notice.preview");
    return hooks;
}

void setSettingsReads(SettingsReads reads)
{
    settingsReads() = std::move(reads);
}

QCoro::Task<void> _sendMessageNotice(QString conversationId, int chatType, NoticeBody body, bool playSound,
                                     bool showNotification, TitleFunction title)
{
    // With nothing to play or show, the settings are not read at all.
    if (!playSound && !showNotification)
        co_return;
    // Catches what the settings reads, the title function and the preview hook throw, so none of
    // it reaches the message handling.
    try {
        auto noticing = notify(std::move(conversationId), chatType, std::move(body), playSound,
                               showNotification, std::move(title));
        co_await std::move(noticing);
    } catch (...) {
        qDebug().noquote() << QStringLiteral("处理消息提醒失败");
    }
}

} // namespace message_notice
