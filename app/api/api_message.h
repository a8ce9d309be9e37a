#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/http/base_response.h"

// The client of the conversation endpoints. Parameters travel plainly; every operation answers the
// pipeline's response unchanged and never fails. My uid is read from the signed-in user when the request is
// built and goes out as JSON null when nobody is signed in.
class ApiMessage {
public:
    static constexpr int kSyncPageSize = 200;

    static ApiMessage &instance();

    // One page of the conversation list after `afterId`, bounded by `upperId` once the first page fixed it.
    // Error toast unless quiet; the loading overlay with `loading`. Data: {records, upperId, nextId,
    // hasMore}.
    QCoro::Task<BaseResponse> syncConversationPage(QString uid, std::int64_t afterId,
                                                   std::optional<std::int64_t> upperId, bool quiet,
                                                   bool loading);
    // Only the status of these counts. Each names the conversation by its id and its chat type: a group and
    // a user may have the same id.
    QCoro::Task<BaseResponse> setMessageDisturb(int nodisturb, QString id, int chatType);
    QCoro::Task<BaseResponse> deleteSession(std::optional<QString> id, int chatType);
    QCoro::Task<BaseResponse> topSession(QString id, QString topping, int chatType);
    // Nothing is sent for a blank id: the answer then carries no status.
    QCoro::Task<BaseResponse> clearUnreadCount(QString id, int chatType);
    // Creates the service's record of a conversation (chatType 0 one-to-one, 2 group); nothing is sent for
    // an empty or blank id.
    QCoro::Task<BaseResponse> checkSessionId(QString id, int chatType);
    // Data: the announcement object.
    QCoro::Task<BaseResponse> getAppTopAnnouncement();

private:
    ApiMessage() = default;
};
