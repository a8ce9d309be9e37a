/*
 * Turns the chat screens' "+" entries, pictures, files and voice notes into messages, and is
 * reached through the hooks that install() sets. A picture is copied, stored as pending and shown
 * before one upload attempt runs: upload, content check, frame, then removal of the pending record
 * and the local copy. The attempt's end decides whether the row is marked failed, and the
 * fingerprint stays locked until then so that a second attempt cannot start. Files and voice notes
 * are uploaded first and enter the chat only afterwards. The routines copy what they need from the
 * screen before they suspend, since the screen may close or the account change meanwhile.
 */
#include "app/views/chat/chat_media_sender.h"

#include <QDebug>
#include <QVariant>

#include <exception>
#include <memory>

#include "app/api/api_chat.h"
#include "app/desktop/desktop_payment.h"
#include "app/im/global_web_socket_vm.h"
#include "app/im/web_socket_manager.h"
#include "app/provider/user_info_vm.h"
#include "app/router/router_manager.h"
#include "app/utils/app_clock.h"
#include "app/utils/detached_task.h"
#include "app/utils/im_toast.h"
#include "app/utils/permission_apply_utils.h"
#include "app/utils/sp_util.h"
#include "app/utils/ui_clock.h"
#include "app/utils/utils.h"
#include "app/views/chat/chat_image_upload_helper.h"
#include "app/views/chat/chat_video_pending_store.h"
#include "app/views/chat/chat_vm.h"
#include "app/views/chat/entity/file_msg_entity.h"
#include "app/views/chat/entity/message_type.h"
#include "app/views/chat/entity/voice_msg_entity.h"
#include "app/views/chat/group/group_vm.h"
#include "app/views/chat/message_date_utils.h"
#include "app/views/chat/message_delivery.h"
#include "app/views/chat/message_help.h"
#include "app/views/chat/screen/chat_screen_base.h"
#include "app/views/chat/widget/chat_file_picker.h"
#include "app/views/contact/entity/select_friend_entity.h"
#include "app/views/contact/select_friend.h"
#include "app/views/meeting/call_utils.h"
#include "app/views/meeting/video_chat_vm.h"
#include "app/views/message/received_fingerprints.h"
#include "app/views/message/session_vm.h"
#include "app/views/my/my_collect.h"
#include "app/views/my/set/youth_mode_service.h"
#include "app/views/voice_live/controller/live_controller.h"
#include "app/views/voice_live/view/live_audio_room.h"
#include "l10n/s.h"

namespace {

// The one chat type that selects the group branches; any other value is treated as one-to-one.
constexpr int kMediaGroupChat = 2;
constexpr std::int64_t kMediaImageType = 1;
constexpr std::int64_t kMediaVoiceType = 2;
constexpr std::int64_t kMediaFileType = 5;

// An answer holds only until the next suspension, so callers ask again after a co_await before
// they touch lists, the store or the screen.
bool mediaIsOwner(const std::optional<QString> &uid)
{
    return ChatScreenBase::isCurrentOwner(uid);
}

// A toast of the media sending; without an app root to show it on, nothing is shown.
void mediaToast(const QString &text)
{
    IMToast::showDetached(text);
}

// The connection a frame would go out on is up now (checked right before writing, on the UI thread, so
// the frame writer's own unsent notice never adds to the picture's).
bool mediaLinkUp()
{
    // Both halves are needed: the connected state and an existing socket object.
    return GlobalWebSocketVm::instance().isConnected() && WebSocketManager::current();
}

// What one attempt came to.
enum class ImageAttemptEnd { sent, failed, stopped };

// What one attempt needs, copied up front and shared by the coroutines that work on it. The ids
// are values, so upload, marks and store changes go on after the screen has closed; `screen` then
// reads null and only the toasts are dropped.
struct ImageAttempt {
    QPointer<ChatScreenBase> screen;
    QString targetId;
    int chatType = 0;
    QString fingerprint;
    QString localPath;
    QString sender;
    int bubble = 0;
    // The refused content check showed the service's message; ours follows it.
    bool checkToastShown = false;
};

// Runs the steps in order and reports how they ended; it sets no failure marks itself, that is
// left to uploadPendingImageMessage. `stopped` means the account changed, so neither the list nor
// the store may be touched for it any more. An exception leaves through the awaiting caller, which
// treats it as `failed`.
QCoro::Task<ImageAttemptEnd> runImageAttempt(std::shared_ptr<ImageAttempt> a)
{
    ChatVM &vm = ChatVM::instance();
    // a. The frame needs the link; without it the picture is not even uploaded.
    if (!GlobalWebSocketVm::instance().isConnected())
        co_return ImageAttemptEnd::failed;

    // b. Upload. A value equal to the last one is neither shown nor stored again.
    auto last = std::make_shared<int>(0);
    // Value copies for the progress callback, so it holds neither the attempt nor the screen.
    const QString fp = a->fingerprint;
    const QString target = a->targetId;
    const int chatType = a->chatType;
    const QString sender = a->sender;
    auto uploading =
        ChatImageUploadHelper::uploadLocal(a->localPath, [last, fp, target, chatType, sender](int p) {
            // `last` starts at 0 because the caller has already written 0 %. Reports of 0, 10, 10,
            // 20 therefore lead to two updates, 10 and 20.
            if (p == *last || !mediaIsOwner(sender))
                return;
            *last = p;
            ChatVM::instance().updateVideoUploadProgress(target, chatType, fp, p);
            // The callback cannot await, so the store change is detached. The store queues changes
            // per user in call order, which puts the removal at the end of the attempt behind
            // these progress writes.
            startDetached(ChatVideoPendingStore::updateProgress(fp, p, sender), "ChatMediaSender: progress");
        });
    const std::optional<QString> url = co_await std::move(uploading);
    // c.
    if (!mediaIsOwner(a->sender))
        co_return ImageAttemptEnd::stopped;
    // d.
    if (!url)
        co_return ImageAttemptEnd::failed;

    // e. The service's content check of the picture's address.
    auto checking = ApiChat::instance().checkMessageSafe(*url, int(kMediaImageType), a->targetId);
    const BaseResponse check = co_await std::move(checking);
    // f.
    if (!mediaIsOwner(a->sender))
        co_return ImageAttemptEnd::stopped;
    // g.
    if (!check.isSuccess()) {
        // True only when the service answered without an error and gave a reason. failImageAttempt
        // then delays its own toast; with an empty reason it shows it at once.
        a->checkToastShown = !check.error && !check.serviceMsg().isEmpty();
        co_return ImageAttemptEnd::failed;
    }
    // Asked again because the upload and the content check took time, so the answer from the start
    // of the attempt no longer counts.
    if (!mediaLinkUp())
        co_return ImageAttemptEnd::failed;

    // i. The frame first: the row shows the sent picture only once it went out.
    const bool group = a->chatType == kMediaGroupChat;
    // The row is already in the list, so only the frame goes out here. It carries the row's own
    // fingerprint, which ties the acknowledgement to that row.
    auto sending = group ? MessageHelp::sendGroupMessageToServerOnly(a->targetId, *url, kMediaImageType,
                                                                     a->fingerprint, a->bubble)
                         : MessageHelp::sendMessageToServerOnly(a->targetId, *url, kMediaImageType,
                                                                a->fingerprint, a->bubble);
    const bool written = co_await std::move(sending);
    // Leaves before the success mark, the store removal and the deletion of the copy, so this path
    // keeps the pending record and the local file for another attempt.
    if (!written)
        co_return ImageAttemptEnd::failed;

    // h. The row now shows the picture at its address, waiting for the service's acknowledgement.
    vm.markImageUploadSuccess(a->targetId, a->chatType, a->fingerprint, *url);
    // The awaiting status is set only while the fingerprint is still being waited for; if the wait
    // ended during the write, setting it would put the row back into a state nothing resolves.
    if (MessageDelivery::instance().isAwaiting(a->fingerprint))
        vm.setSendStatus(a->targetId, a->chatType, a->fingerprint, MessageDelivery::kAwaitingAck);

    // j, k. Nothing is pending any more.
    auto removing = ChatVideoPendingStore::remove(a->fingerprint, a->sender);
    // The record goes before the file. Interrupted between the two, this leaves at worst a stray
    // copy, not a record that points to a deleted picture.
    co_await std::move(removing);
    ChatImageUploadHelper::deleteLocalCopy(a->localPath);
    co_return ImageAttemptEnd::sent;
}

// The picture's notice after the service's own reason, which stays readable for its time first.
QCoro::Task<void> toastAfterServiceReason(QPointer<ChatScreenBase> screen, QString sender)
{
    // Both conditions are tested after the sleep, since the user may have left the screen or
    // signed out while the first toast was up.
    auto waiting = ui_clock::sleep(IMToast::displayDuration);
    co_await std::move(waiting);
    if (screen && mediaIsOwner(sender))
        mediaToast(ChatMediaSender::imageFailedToast());
}

// Records the failure in the list and in the store, then tells the user. The marks need only ids
// and are set even when the screen is gone; the toast needs the screen. After an account change
// nothing is done.
QCoro::Task<void> failImageAttempt(std::shared_ptr<ImageAttempt> a)
{
    if (!mediaIsOwner(a->sender))
        co_return;
    ChatVM::instance().markVideoUploadFail(a->targetId, a->chatType, a->fingerprint);
    auto marking = ChatVideoPendingStore::markFail(a->fingerprint, a->sender);
    co_await std::move(marking);
    if (!a->screen)
        co_return;
    // Detached, so that the caller releases the fingerprint right away and a retry need not wait
    // for the first toast to end.
    if (a->checkToastShown)
        startDetached(toastAfterServiceReason(a->screen, a->sender), "ChatMediaSender: toast");
    else
        mediaToast(ChatMediaSender::imageFailedToast());
}

// Takes charge of a page that was created without a parent. If the screen is gone before
// navigation starts, nobody else would free the page, so it is deleted here.
QCoro::Task<void> openMediaPage(QPointer<ChatScreenBase> screen, QWidget *page)
{
    if (!screen) {
        delete page;
        co_return;
    }
    auto opening = RouterManager::navigateTo(screen, page);
    co_await std::move(opening);
}

} // namespace

QString ChatMediaSender::imageFailedToast()
{
    return S::current()->chat_image_send_failed();
}

QString ChatMediaSender::pendingNotStoredToast()
{
    return S::current()->chat_pending_not_stored();
}

QString ChatMediaSender::inRoomToast()
{
    return S::current()->live_in_room_already();
}

QString ChatMediaSender::callFeature()
{
    return S::current()->youth_feature_call();
}

QString ChatMediaSender::liveFeature()
{
    return S::current()->youth_feature_live();
}

QString ChatMediaSender::liveOwnerOnlyToast()
{
    return S::current()->live_owner_only();
}

// Fills the four hooks of ChatScreenBase. The hooks pass a raw screen pointer; the coroutines take
// it as a QPointer, so it turns null when the screen is destroyed during an await.
void ChatMediaSender::install()
{
    ChatScreenBase::setChooseActionHandler([](ChatScreenBase *screen, const QString &key) {
        startDetached(handleChooseAction(screen, key), "ChatMediaSender.handleChooseAction");
    });
    // The task is returned instead of detached, because the screen needs the bool to know whether
    // the voice note was taken over.
    ChatScreenBase::setVoiceMessageSender([](ChatScreenBase *screen, QString path, int seconds) {
        return sendVoiceMessage(screen, std::move(path), seconds);
    });
    ChatScreenBase::setPendingImageUploader([](ChatScreenBase *screen, const ChatRecord &record) {
        startDetached(uploadPendingImageMessage(screen, record), "ChatMediaSender.uploadPendingImageMessage");
    });
    ChatScreenBase::setImageRetrier(&ChatMediaSender::retryImageMessage);
}

// Matches the key from top to bottom and ends at the entry it belongs to. "media" is looked at
// twice: first for permission to use the feature, further down for the call itself. The screen is
// tested again after an await before it is used.
QCoro::Task<void> ChatMediaSender::handleChooseAction(QPointer<ChatScreenBase> screen, QString key)
{
    if (!screen)
        co_return;
    // Ends here whatever allow() answers; nothing is sent for this entry.
    if (key == QLatin1String("red")) {
        DesktopPayment::allow(screen);
        co_return;
    }
    const bool oneToOne = screen->screenChatType() != kMediaGroupChat;
    // The gate for calls. In a group the entry ends silently; in a one-to-one chat a refusal ends
    // it, and a permission lets control fall through to the "media" branch below.
    if (key == QLatin1String("media")) {
        if (!oneToOne)
            co_return;
        auto asking = YouthModeService::instance().allowFeature(screen, ChatMediaSender::callFeature());
        const bool allowed = co_await std::move(asking);
        if (!allowed)
            co_return;
    }
    if (!screen)
        co_return;
    if (key == QLatin1String("live")) {
        auto handling = handleLiveEntry(screen);
        co_await std::move(handling);
        co_return;
    }

    if (key == QLatin1String("photo") || key == QLatin1String("file")) {
        const bool imageOnly = key == QLatin1String("photo");
        // Both entries share one picker. Nothing happens when no file comes back or when the
        // screen was closed while the picker was open.
        auto picking = chat_file_picker::pickDesktopChatFile(imageOnly);
        const std::optional<chat_file_picker::PickedFile> picked = co_await std::move(picking);
        if (!screen || !picked)
            co_return;
        if (imageOnly) {
            auto sending = sendImageMessage(screen, picked->path);
            co_await std::move(sending);
        } else {
            auto sending = sendFileMessage(screen, picked->path, picked->name, picked->size);
            co_await std::move(sending);
        }
        co_return;
    }
    if (key == QLatin1String("business_card")) {
        SelectFriendEntity entity;
        entity.type = 1;
        entity.toUserId = screen->conversationId();
        // Every chat that is not a group is passed on as 0, whatever value the screen itself
        // holds.
        entity.chatType = oneToOne ? 0 : kMediaGroupChat;
        entity.toNickName = screen->conversation().nickName.value_or(QString());
        startDetached(openMediaPage(screen, new SelectFriend(QVariant::fromValue(entity))),
                      "ChatMediaSender: cards");
        co_return;
    }
    if (key == QLatin1String("favorite")) {
        startDetached(openMediaPage(screen, new MyCollect()), "ChatMediaSender: collections");
        co_return;
    }
    if (key == QLatin1String("media")) {
        // Tested before the camera and microphone are asked for, so a user who is already in a
        // room sees the toast and no permission request.
        if (VideoChatVM::instance().roomInProgress()) {
            mediaToast(ChatMediaSender::inRoomToast());
            co_return;
        }
        const QString peer = screen->conversationId();
        const QString name = screen->conversation().nickName.value_or(QString());
        QPointer<ChatScreenBase> context = screen;
        // The callback may run after the screen has closed, so it tests its own QPointer and uses
        // the peer's id and name copied beforehand.
        auto asking = PermissionApplyUtils::cameraAndMic(screen, [context, peer, name] {
            if (context)
                CallUtils::showSelect(context, peer, name);
        });
        co_await std::move(asking);
        co_return;
    }
    // Reached only by a key that no branch above knows; it is logged and nothing else happens.
    qDebug().noquote() << "ChatMediaSender: no action for" << key;
}

// The caller must pass a screen that still exists, because it is read before the first test. The
// order is group, youth mode, group ownership, then the state of the meeting; with no meeting
// under way an owner's click has no effect.
QCoro::Task<void> ChatMediaSender::handleLiveEntry(QPointer<ChatScreenBase> screen)
{
    if (screen->screenChatType() != kMediaGroupChat)
        co_return;
    auto asking = YouthModeService::instance().allowFeature(screen, ChatMediaSender::liveFeature());
    const bool allowed = co_await std::move(asking);
    if (!allowed || !screen)
        co_return;
    if (!GroupVm::instance().isGroupOwner(screen->conversationId())) {
        mediaToast(ChatMediaSender::liveOwnerOnlyToast());
        co_return;
    }
    // Comes before the roomInProgress test, so a minimised meeting is brought back instead of
    // being answered with the "already in a room" toast.
    if (const voice_live::LiveController *meeting = voice_live::LiveController::instance();
        meeting && meeting->isMinimized()) {
        voice_live::LiveAudioRoom::restore();
        co_return;
    }
    if (VideoChatVM::instance().roomInProgress())
        mediaToast(ChatMediaSender::inRoomToast());
}

// Prepares the picture in a fixed order: local copy, session entry, stored record, row in the
// list, upload. Owner, target and chat type are read before the first await, so the message stays
// with the conversation it was picked in even if the screen closes.
QCoro::Task<void> ChatMediaSender::sendImageMessage(QPointer<ChatScreenBase> screen, QString path)
{
    if (!screen)
        co_return;
    const std::optional<QString> owner = screen->conversationOwner();
    const QString targetId = screen->conversationId();
    const int chatType = screen->screenChatType();
    const QString name = screen->conversation().nickName.value_or(QString());

    std::optional<QString> local;
    try {
        auto preparing = ChatImageUploadHelper::prepareLocalImage(path);
        // Two ways to get no copy: an exception is answered with a toast, an empty result ends
        // silently below.
        local = co_await std::move(preparing);
    } catch (const std::exception &e) {
        // Nothing was shown; the user may pick again.
        qDebug().noquote() << QStringLiteral("待发图片无法复制: ") + QString::fromUtf8(e.what());
        if (screen && mediaIsOwner(owner))
            mediaToast(ChatMediaSender::pendingNotStoredToast());
        co_return;
    }
    if (!mediaIsOwner(owner) || !local)
        co_return;
    const QString fingerprint = Utils::uuid();
    auto readingBubble = SpUtil::getAirBubbles();
    const int bubble = co_await std::move(readingBubble);
    // From here until the record is stored, an early end has to delete the copy itself, since
    // nothing refers to it yet.
    if (!mediaIsOwner(owner)) {
        ChatImageUploadHelper::deleteLocalCopy(*local);
        co_return;
    }

    // Moves the conversation's session entry to this picture. The content stays empty because
    // there is no address yet, and 0 is added to the flag count.
    SessionVm::SessionUpdate update;
    update.nickname = name;
    update.messageContent = QString();
    update.flagNumToAdd = 0;
    update.msgType = int(kMediaImageType);
    // In a group the entry also names who wrote last, here the user.
    if (chatType == kMediaGroupChat) {
        update.lastMsgNickname = S::current()->general_you();
        update.lastMsgUid = *owner;
    }
    SessionVm::instance().updateSessions(targetId, chatType, update);

    ChatRecord record;
    record.bubble = bubble;
    record.chatType = chatType;
    record.date = app_clock::nowMs();
    // The store's getRecords looks for the conversation in `gId` for groups and in `destUid`
    // otherwise. With the other field filled the record would not be found again.
    if (chatType == kMediaGroupChat)
        record.gId = targetId;
    else
        record.destUid = targetId;
    record.fingerPrintOfProtocal = fingerprint;
    record.msgType = kMediaImageType;
    // 0 marks an attempt as under way; retryImageMessage refuses such a record.
    record.sendStatus = 0;
    record.senderDisplayName = UserInfoVm::instance().currentUser().nickname.value_or(QString());
    record.senderId = *owner;
    // An empty text together with a local path is how retryImageMessage recognises a picture that
    // has not been uploaded.
    record.text = QString();
    record.time = MessageDateUtils::getNowDate();
    record.localImagePath = *local;
    record.uploadProgress = 0;

    // Stored before it is shown, so a picture that appears in the list can be restored after a
    // restart. If storing fails, the copy is deleted and no row appears.
    auto storing = ChatVideoPendingStore::upsert(record);
    const bool stored = co_await std::move(storing);
    if (!stored) {
        ChatImageUploadHelper::deleteLocalCopy(*local);
        if (screen)
            mediaToast(ChatMediaSender::pendingNotStoredToast());
        co_return;
    }
    // The copy is kept this time: the stored record, filed under the owner's key, refers to it.
    if (!mediaIsOwner(owner))
        co_return;
    ChatVM::instance().addMessage(record, targetId, chatType);
    // The service relays the message back to this user's sessions; this one already shows it.
    ReceivedFingerprints::instance().remember(*owner, targetId, fingerprint);
    if (screen)
        startDetached(screen->scrollToBottom(), "ChatMediaSender: scroll");
    // Detached, so this routine ends once the row is visible. If the screen is already gone, the
    // attempt returns at once and the record stays in the store.
    startDetached(uploadPendingImageMessage(screen, record), "ChatMediaSender.uploadPendingImageMessage");
}

// Wraps one attempt: it collects the data, takes the upload lock for the fingerprint, runs the
// steps, marks a failure and releases the lock. The screen must exist at the start to supply the
// conversation; after that the attempt goes on without it. Every way out after startUploading must
// reach stopUploading, or the message could not be retried.
QCoro::Task<void> ChatMediaSender::uploadPendingImageMessage(QPointer<ChatScreenBase> screen,
                                                             ChatRecord record)
{
    if (!screen)
        co_return;
    auto a = std::make_shared<ImageAttempt>();
    a->screen = screen;
    a->targetId = screen->conversationId();
    a->chatType = screen->screenChatType();
    // 1.
    a->sender = record.senderId.value_or(QString());
    if (a->sender.isEmpty())
        a->sender = screen->conversationOwner().value_or(QString());
    if (!mediaIsOwner(a->sender))
        co_return;
    a->fingerprint = record.fingerPrintOfProtocal.value_or(QString());
    a->localPath = record.localImagePath.value_or(QString());
    a->bubble = int(record.bubble.value_or(0));
    // 2.
    if (a->fingerprint.isEmpty() || a->localPath.isEmpty()) {
        // Without a file or a fingerprint there is nothing to upload. A missing file marks the row
        // and the stored record as failed; with an empty fingerprint the store ignores the call,
        // as it has no record to look for.
        ChatVM::instance().markVideoUploadFail(a->targetId, a->chatType, a->fingerprint);
        auto marking = ChatVideoPendingStore::markFail(a->fingerprint, a->sender);
        co_await std::move(marking);
        co_return;
    }
    // 3.
    if (!ChatImageUploadHelper::startUploading(a->fingerprint))
        co_return;
    // 4. A new attempt starts at 0 %, in the list and in the store (a restart resumes it).
    ChatVM::instance().updateVideoUploadProgress(a->targetId, a->chatType, a->fingerprint, 0);
    startDetached(ChatVideoPendingStore::updateProgress(a->fingerprint, 0, a->sender),
                  "ChatMediaSender: progress");
    ImageAttemptEnd end = ImageAttemptEnd::failed;
    try {
        // Exceptions are turned into `failed`, so the row gets its failure mark instead of staying
        // at "sending". `sent` and `stopped` skip the marks.
        auto attempt = runImageAttempt(a);
        end = co_await std::move(attempt);
    } catch (const std::exception &e) {
        qDebug().noquote() << QStringLiteral("图片发送中断: ") + QString::fromUtf8(e.what());
        end = ImageAttemptEnd::failed;
    } catch (...) {
        end = ImageAttemptEnd::failed;
    }
    // 6.
    if (end == ImageAttemptEnd::failed) {
        try {
            auto failing = failImageAttempt(a);
            co_await std::move(failing);
        } catch (...) {
            // The rethrow would jump over the release below. The fingerprint would then count as
            // uploading, and retryImageMessage would turn every retry away.
            ChatImageUploadHelper::stopUploading(a->fingerprint);
            throw;
        }
    }
    // 7.
    ChatImageUploadHelper::stopUploading(a->fingerprint);
}

// Chooses between a new upload and sending the frame again. The record from the click may be
// outdated, so the one held in the list under the same fingerprint takes precedence. It is copied,
// because the work started below can change the list.
void ChatMediaSender::retryImageMessage(ChatScreenBase *screen, const ChatRecord &record)
{
    if (!screen)
        return;
    const QString fingerprint = record.fingerPrintOfProtocal.value_or(QString());
    const QString targetId = screen->conversationId();
    const ChatRecord *held =
        fingerprint.isEmpty()
            ? nullptr
            : ChatVM::instance().getMessageByFp(targetId, screen->screenChatType(), fingerprint);
    const ChatRecord current = held ? *held : record;
    // Either sign of a running attempt ends the retry. A missing status counts as -1, not as 0:
    // status 2 without an upload goes on, status 0 stops here.
    if (current.sendStatus.value_or(-1) == 0 || ChatImageUploadHelper::isUploading(fingerprint))
        return;
    // No local path but a text means the text already holds the picture's address. With a local
    // path still present, the whole attempt runs again.
    const bool uploaded =
        current.localImagePath.value_or(QString()).isEmpty() && !current.text.value_or(QString()).isEmpty();
    if (uploaded) {
        // Only the frame failed (it went unconfirmed): the stored picture goes again under its fingerprint.
        startDetached(MessageHelp::resendMessage(current, targetId, screen->screenChatType()),
                      "ChatMediaSender: resend picture");
        return;
    }
    startDetached(uploadPendingImageMessage(screen, current), "ChatMediaSender.retryImageMessage");
}

// Uploads first and creates the message afterwards, so a failed upload or a changed account leaves
// no row behind. The screen is not needed after the first await: target, type and name were
// copied.
QCoro::Task<void> ChatMediaSender::sendFileMessage(QPointer<ChatScreenBase> screen, QString path,
                                                   QString name, qint64 size)
{
    if (!screen)
        co_return;
    const std::optional<QString> owner = screen->conversationOwner();
    const QString targetId = screen->conversationId();
    const bool group = screen->screenChatType() == kMediaGroupChat;
    const QString conversationName = screen->conversation().nickName.value_or(QString());

    FileMsgEntity body;
    body.fileName = name;
    // The size in bytes as decimal text: 2048 becomes "2048".
    body.fileLength = QString::number(size);
    auto uploading = ApiChat::instance().uploadChatFile(path);
    const BaseResponse response = co_await std::move(uploading);
    if (!response.isSuccess() || !mediaIsOwner(owner))
        co_return;
    const ApiResult<QString> url = response.read<QString>(ReadMode::tolerant, Decrypt::no);
    if (!url || url->isEmpty())
        co_return;
    body.fileUrl = *url;
    body.md5 = name;
    const QString content = json_util::dump(body.toJson());
    auto sending = group ? MessageHelp::sendGroupMessage(targetId, conversationName, content, kMediaFileType)
                         : MessageHelp::sendMessage(targetId, conversationName, content, kMediaFileType);
    co_await std::move(sending);
}

// The result tells the recorder who holds the voice note. Every false comes before the message is
// handed to MessageHelp, so the recorder's copy is then the only one.
QCoro::Task<bool> ChatMediaSender::sendVoiceMessage(QPointer<ChatScreenBase> screen, QString path,
                                                    int duration)
{
    if (!screen)
        co_return false;
    const std::optional<QString> owner = screen->conversationOwner();
    const QString targetId = screen->conversationId();
    const bool group = screen->screenChatType() == kMediaGroupChat;
    const QString conversationName = screen->conversation().nickName.value_or(QString());
    if (targetId.isEmpty() || !mediaIsOwner(owner))
        co_return false;
    auto uploading = ApiChat::instance().uploadChatVoice(path);
    const BaseResponse response = co_await std::move(uploading);
    // Stricter than for files: the screen must still exist and accept updates, otherwise the note
    // stays with the recorder.
    if (!response.isSuccess() || !screen || !mediaIsOwner(owner) || !screen->canUpdateConversation())
        co_return false;
    const ApiResult<QString> url = response.read<QString>(ReadMode::tolerant, Decrypt::no);
    // The tolerant read is not relied on alone: an answer whose data is null also counts as no
    // address.
    if (!url || url->isEmpty() || response.data.is_null())
        co_return false;
    VoiceMsgEntity body;
    body.voiceUrl = *url;
    body.voiceDuration = duration;
    const QString content = json_util::dump(body.toJson());
    // The message is in the chat from here on; a frame that was not written leaves it failed with its own
    // retry mark, so the recorder keeps no second copy.
    auto sending = group ? MessageHelp::sendGroupMessage(targetId, conversationName, content, kMediaVoiceType)
                         : MessageHelp::sendMessage(targetId, conversationName, content, kMediaVoiceType);
    co_await std::move(sending);
    co_return true;
}
