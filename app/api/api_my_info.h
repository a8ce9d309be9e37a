#pragma once

#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

#include "app/http/base_response.h"

// The client of the own profile endpoints that the current-user model sends. None of these fail:
// every outcome is a BaseResponse.
class ApiMyInfo {
public:
    static ApiMyInfo &instance();

    // The own record, enciphered, in data.
    QCoro::Task<BaseResponse> getUserInfo();
    QCoro::Task<BaseResponse> updateUserInfo(std::optional<QString> accountNumber,
                                             std::optional<QString> birthday, std::optional<QString> nickName,
                                             std::optional<QString> sex);
    QCoro::Task<BaseResponse> updateUserSignature(QString text);
    // Uploads the picture at `path` as the new avatar.
    QCoro::Task<BaseResponse> uploadChatImage(QString path);
    // Plain query "userId"; data is the real-name flag in plain form.
    QCoro::Task<BaseResponse> checkRealNameAuthentication();
    // status 1 allowed / 2 not allowed; kind "account", "phone", "group", "card" or "qr".
    QCoro::Task<BaseResponse> setAddFriendVerify(int status, QString kind);
    // Cancels the signed-in user's account; the password is the consent and is sent exactly as typed.
    QCoro::Task<BaseResponse> cancelAccount(QString pwd);
    // The two-element real-name check (name and identity card number), sent plain. Neither value is
    // written anywhere on the way: not to the debug output, not to diagnostics.
    QCoro::Task<BaseResponse> realNameAuthByTwoElement(QString realName, QString idCard);
    // One complaint or suggestion, sent plain: type, content, imgs (the picture URLs joined by ","), tel,
    // and the signed-in user's id as userId.
    QCoro::Task<BaseResponse> feedback(QString type, QString content, QString imgs, QString tel);

    // The endpoint of a kind of setAddFriendVerify; empty for an unknown kind.
    static QString addFriendVerifyPath(const QString &kind);

private:
    ApiMyInfo() = default;
};
