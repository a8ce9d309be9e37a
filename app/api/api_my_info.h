#pragma once

#include <QString>
#include <QStringList>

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

    // The coin endpoints: plain GETs of "userId", without toast or overlay. Their data comes as a JSON value
    // or as ciphertext of its text; the pages read both.
    QCoro::Task<BaseResponse> getIosCoinBalance(QString userId);
    QCoro::Task<BaseResponse> getIosCoinRechargeRecords(QString userId);
    QCoro::Task<BaseResponse> getIosCoinConsumeRecords(QString userId);
    // A coin order would start a payment: the desktop client answers DesktopPayment::blockedResponse()
    // and sends nothing.
    QCoro::Task<BaseResponse> alipayCoinRecharge(QString productId, QString userId);

    // One page (20) of the cash movements of a month, plain: "loginUid", "year", "month" (1-12), "type" "",
    // "pageNum", "pageSize", then "status" and "priceType" only when given.
    QCoro::Task<BaseResponse> custAccountRecordQueryRecord(QString loginUid, int year, int month, int pageNum,
                                                           QString priceType, QString status);
    static constexpr int kBillPageSize = 20;
    // The payout accounts of the user, plain, with the error toast.
    QCoro::Task<BaseResponse> queryPayCards(QString userId);
    // Adding or deleting a payout account moves where money goes: the desktop client answers
    // DesktopPayment::blockedResponse() and sends nothing.
    QCoro::Task<BaseResponse> addPayCard(QString account, QString name, QString uid);
    QCoro::Task<BaseResponse> deletePayCards(QStringList ids);

    // The user's wallet balances (a WalletBalanceEntity in data, as an object or its ciphertext), enciphered
    // {"uid"}, quiet.
    QCoro::Task<BaseResponse> custAccountGetAllByUserId(QString uid);
    // A withdrawal request or a new payment password would move money or guard it: the desktop client
    // answers DesktopPayment::blockedResponse() and sends nothing (the password and code go nowhere).
    QCoro::Task<BaseResponse> submitWithdrawal(QString amount, QString accountId, QString password,
                                               QString uid);
    QCoro::Task<BaseResponse> updatePayPwd(QString uid, QString phone, QString code, QString password);

    // The endpoint of a kind of setAddFriendVerify; empty for an unknown kind.
    static QString addFriendVerifyPath(const QString &kind);

private:
    ApiMyInfo() = default;
};
