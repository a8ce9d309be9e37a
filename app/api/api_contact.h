#pragma once

#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

#include "app/http/base_response.h"

// The client of the friend endpoints. Each operation is one request through the pipeline and hands its
// BaseResponse back untouched (callers test the status and read the data); none of them throws. The own
// uid is read from UserInfoVm at the call, so a request started after a sign-in carries the new user.
class ApiContact {
public:
    static ApiContact &instance();

    // Enciphered bare own uid; data: ciphertext of a list of user records.
    QCoro::Task<BaseResponse> friendList();
    // The pending requests, quietly (no toast, no overlay); data: ciphertext of a list of requests.
    QCoro::Task<BaseResponse> unhandledFriendRequestCount();
    // The same list for the new-friends page, with toast and overlay.
    QCoro::Task<BaseResponse> friendRequestList();
    // One user record (enciphered); "g_id" is sent only with a group.
    QCoro::Task<BaseResponse> searchUserByUserId(QString userId, std::optional<QString> gId = std::nullopt);
    // The user whose phone or account number is `text`; no data when nobody matches.
    QCoro::Task<BaseResponse> searchUserByPhone(QString text);
    QCoro::Task<BaseResponse> setFriendRemark(QString friendUid, QString description, QString remark);
    // Whether a friendship may go ahead (success status) for the source `type`.
    QCoro::Task<BaseResponse> friendCount(QString toUserId, int type);
    QCoro::Task<BaseResponse> deleteFriend(QString friendUid);
    // flag "1" blocks, "2" unblocks.
    QCoro::Task<BaseResponse> addBlackList(QString friendUid, QString flag);
    // The two star endpoints take their parameters unenciphered.
    QCoro::Task<BaseResponse> markStar(QString friendUid);
    QCoro::Task<BaseResponse> cancelMarkStar(QString friendUid);
    // data: a plain list of black-list entries.
    QCoro::Task<BaseResponse> queryBlackList();

private:
    ApiContact() = default;
};
