#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/http/base_response.h"
#include "app/http/http_api_request.h"

struct CallEntity;

// The client of the chat endpoints: history and search, content checks, uploads, clearing, deleting and
// revoking, collections, reports, system notices and waiting calls. It keeps no state: each operation
// sends one request and answers the pipeline's response unchanged (it never fails). My uid is read from
// the signed-in user when the request is built and goes out as JSON null when nobody is signed in.
class ApiChat {
public:
    // Records in one page of chat history (loadChatList).
    static constexpr int kChatPageSize = 20;
    static ApiChat &instance();

    // History and search. queryStatus: 1 around the anchor, 2 older than it (an empty anchor: the newest
    // page), 3 newer. Data: {"records": [...]}.
    QCoro::Task<BaseResponse> loadChatList(QString fromId, int chatType, QString fingerPrintOfProtocal,
                                           int queryStatus);
    // Data: a list of up to 40 hits.
    QCoro::Task<BaseResponse> searchMessage(int pageNum, QString content, QString fromId, int msgType);
    // Only the status counts: success means the content may be sent. msgType 0 text, 1 image URL.
    QCoro::Task<BaseResponse> checkMessageSafe(QString content, int msgType, QString toUserId);

    // Uploads; data is the stored file's URL. A file that cannot be read (or no path) is not sent: the
    // answer is the pipeline's failed response for an unexpected error (error flag, -101).
    QCoro::Task<BaseResponse> uploadChatImage(QString path);
    QCoro::Task<BaseResponse> uploadChatFile(QString path);
    // A missing file is not sent either: a diagnostic line, and a response with no status.
    QCoro::Task<BaseResponse> uploadChatVoice(QString path);
    // The files as the caller built them, each sent as a "files" part; data is the list of URLs in order.
    QCoro::Task<BaseResponse> uploadChatFiles(std::vector<HttpFormFile> files);

    // Only the status of these counts.
    QCoro::Task<BaseResponse> clearMessage(QString fromId);
    // fp: the deleted fingerprints joined with ","; the other values describe the conversation's new
    // newest message (lastUid and lastName empty outside groups, msgType 0 when none is left).
    QCoro::Task<BaseResponse> deleteMessage(QString destUid, QString fp, QString lastMsg, QString lastName,
                                            QString lastTime, QString lastUid, int msgType);
    // Group chats give groupId, one-to-one chats toUid; both keys are always sent.
    QCoro::Task<BaseResponse> revokeMessage(QString fp, std::optional<QString> groupId = std::nullopt,
                                            std::optional<QString> toUid = std::nullopt);

    // Collections.
    QCoro::Task<BaseResponse> addCollectMessage(QString fingerprint, QString content, int type,
                                                QString fromUid, QString fromName);
    // Data: {"records": [...]}.
    QCoro::Task<BaseResponse> getCollectMessageList();
    QCoro::Task<BaseResponse> deleteCollectMessage(std::int64_t id);

    // Reports and notices.
    QCoro::Task<BaseResponse> reportMessage(QString toUserId, QString gid, QString type,
                                            QString violationType, QString content, QString concreteProblem,
                                            QString description, QString img);
    // Data: the notice record.
    QCoro::Task<BaseResponse> getSysNoticeDetail(std::int64_t id);

    // Waiting calls; silent (no toast, no overlay).
    QCoro::Task<BaseResponse> createCallWaiting(const CallEntity &call);
    QCoro::Task<BaseResponse> getLatestCallWaiting();
    QCoro::Task<BaseResponse> answerCallWaiting(QString chanId);
    QCoro::Task<BaseResponse> deleteCallWaiting(QString chanId);

private:
    ApiChat() = default;
};
