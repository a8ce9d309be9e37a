#pragma once

#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

#include "app/views/chat/entity/chat_record.h"

class ChatScreenBase;

// What the two chat screens send besides typed text: the "+" entries, pictures (shown at once, uploaded to
// the object storage, checked by the service and only then sent, kept in the pending media store until the
// frame is out), files and voice notes. One implementation for both screens; the group's differences follow
// the screen's chat type. Everything runs on the UI thread; after every await the routines check that the
// signed-in user is still the one the screen (or the record) belongs to and stop silently otherwise.
class ChatMediaSender {
public:
    ChatMediaSender() = delete;

    // The texts of the toasts and of the youth-mode refusal, in the current language.
    static QString imageFailedToast();
    static QString pendingNotStoredToast();
    static QString inRoomToast();
    static QString callFeature();
    static QString liveFeature();
    static QString liveOwnerOnlyToast();

    // Installs the routines behind the chat screens' hooks (the app root, once).
    static void install();

    // A "+" entry: "photo", "media" (one-to-one), "file", "business_card", "favorite", "red"; and "live"
    // (groups): the group owner's way back to a minimised meeting.
    static QCoro::Task<void> handleChooseAction(QPointer<ChatScreenBase> screen, QString key);
    static QCoro::Task<void> handleLiveEntry(QPointer<ChatScreenBase> screen);
    // Shows the picture at `path` at once and starts its upload.
    static QCoro::Task<void> sendImageMessage(QPointer<ChatScreenBase> screen, QString path);
    // One upload attempt of an image message of the screen's conversation: upload, content check, frame.
    // At most one attempt per message runs at a time.
    static QCoro::Task<void> uploadPendingImageMessage(QPointer<ChatScreenBase> screen, ChatRecord record);
    // The row's "重试": a new attempt unless one is running (send status 0). A picture that was uploaded and
    // whose frame then went unconfirmed is sent again under its fingerprint instead.
    static void retryImageMessage(ChatScreenBase *screen, const ChatRecord &record);
    // A file: uploaded to the service's file endpoint (overlay with the percentage sent), then a type 5
    // message. A failed upload sends nothing.
    static QCoro::Task<void> sendFileMessage(QPointer<ChatScreenBase> screen, QString path, QString name,
                                             qint64 size);
    // A voice note: false when nothing was handed on, true once the message is in the chat.
    static QCoro::Task<bool> sendVoiceMessage(QPointer<ChatScreenBase> screen, QString path, int duration);
};
