#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <cstdint>
#include <optional>

#include "app/im/notice/chat_message_event_listener.h"

// What the client does with a received IM data frame: chat messages become records of the message store,
// move their conversation up and raise the new-message notice; friend, group, call and account events go
// to their caches and services. Static operations, no state.
//
// A frame is taken only from whom it claims to come from: a chat message's sender must be the session
// that sent the frame, a call invitation's caller likewise, and the service's notices must come from the
// service's own IM identity, and so must the chat rows only the service writes (MessageType::
// onlyFromService), which are laid out without a sender. Frames that fail the check are dropped and
// recorded in the diagnostics log by typeu and reason, without content. A user's revoke notice is kept
// only as the client checked it (see checkedRevoke in the source).
//
// It works on the feature view-models, so it is built with the features (see app/CMakeLists.txt) although
// it sits beside the notices; foundation code reaches it only through ChatMessageEventListener::processors,
// which the app root fills with dispatch.
class ChatMessageEventProcessor {
public:
    using Frame = ChatMessageEventListener::Frame;

    // The system conversations the service itself writes in: notices, customer service, payments and the
    // safety academy.
    static bool isSystemConversation(const QString &id);
    // The frame comes from the service's own IM identity (Settings::imServiceId).
    static bool isServiceIdentity(const QString &sender);
    // `sender` is an IM session id of `userId`: a platform prefix (no "_" in it), "_", the user id.
    static bool isSessionOf(const QString &sender, const QString &userId);

    // Why a frame of `typeu` from `sender` is not taken (a short name, no content); none when it is.
    // Throws ImFrameError or ChatJsonError when the part of the content the check needs cannot be read.
    static std::optional<QString> senderRejection(std::int64_t typeu, const QString &sender,
                                                  const QString &dataContent);

    // Checks the sender, then runs the handler of the frame's typeu. A malformed frame throws at the step
    // that could not read it (earlier steps stay done).
    static void dispatch(const Frame &frame);

    // Chat messages: started, not awaited.
    static void processMT03(QString fingerprint, QString dataContent, QString sender);
    static void processMT45(QString fingerprint, QString dataContent, QString sender);
    // `sender` decides whether a revoke notice may remove someone else's message (the service may).
    static QCoro::Task<void> addChatMessageDataIncoming(QString dataContent, QString fingerprint,
                                                        QString sender);
    // The record's fingerprint is the body's parentFp; the frame's own is not used.
    static QCoro::Task<void> addGroupChatMessageDataIncoming(QString dataContent, QString fingerprint,
                                                             QString sender);

    // Call invitation.
    static void processMT17(const QString &dataContent);
    // A friendship was deleted.
    static void processMT60(const QString &dataContent);
    // Signed out by the service.
    static void processMT20();
    // Leaves the one-to-one chat with `peerId` when it is the one open.
    static void _closeCurrentSingleChatIfNeeded(const QString &peerId);
};
