/*
 * Sends the signed-in user's profile, identity, feedback, coin, bill and payout-account requests,
 * each pairing a constant endpoint row with a JSON body for api_call::call. Profile methods take
 * the user id from currentUid() at the moment of the call, while the coin, bill, card and wallet
 * reads use the id their caller passes. Operations that would move money or change the payment
 * password never reach api_call and answer with DesktopPayment::blockedResponse(). The add-friend
 * switches choose their row by a kind word from one table, which also serves addFriendVerifyPath.
 */
#include "app/api/api_my_info.h"

#include <QFileInfo>

#include "app/desktop/desktop_payment.h"
#include "app/http/api_call.h"
#include "app/provider/user_info_vm.h"
#include "app/utils/utils.h"
#include "engine/settings.h"
#include "l10n/s.h"

namespace {

using Method = ApiEndpoint::Method;
using Body = ApiEndpoint::Body;

// The profile endpoints: enciphered, with the error toast and the loading overlay, except the plain
// real-name query.
constexpr ApiEndpoint kGetUserInfo{"io-im/api/friends/getFriendsInfo", Method::post, Body::envelope, true,
                                   true};
constexpr ApiEndpoint kUpdateUserInfo{"io-user/api/user/userUpdate", Method::post, Body::envelope, true,
                                      true};
constexpr ApiEndpoint kUpdateSignature{"io-user/api/user/userUpdatePersonalSignature", Method::post,
                                       Body::envelope, true, true};
constexpr ApiEndpoint kUploadAvatar{"io-user/api/file/userAvatarUploader", Method::multipart, Body::plain,
                                    true, true};
constexpr ApiEndpoint kRealName{"io-user/api/remote/user/realNameAuthentication", Method::get, Body::plain,
                                false, false};
// The envelope matters here: the body carries the account password that cancelAccount takes from
// the user.
constexpr ApiEndpoint kCancelAccount{"io-user/api/user/userLogout", Method::post, Body::envelope, true, true};
constexpr ApiEndpoint kFeedback{"io-user/api/feedback/addFeedback", Method::post, Body::plain, true, true};
constexpr ApiEndpoint kRealNameVerify{"io-user/api/realNameAuthentication/verify", Method::post, Body::plain,
                                      true, true};
constexpr ApiEndpoint kCoinBalance{"io-user/api/ios/coin/balance", Method::get, Body::plain, false, false};
constexpr ApiEndpoint kCoinRecharges{"io-user/api/ios/coin/recharge/list", Method::get, Body::plain, false,
                                     false};
constexpr ApiEndpoint kCoinConsumes{"io-user/api/ios/coin/consume/list", Method::get, Body::plain, false,
                                    false};
constexpr ApiEndpoint kBillRecords{"io-user/api/custAccountRecord/queryRecord", Method::get, Body::plain,
                                   false, false};
// The only row here whose two flags differ: a failure shows the toast, but loading the cards shows
// no overlay.
constexpr ApiEndpoint kPayCards{"io-user/api/payCards/queryList", Method::get, Body::plain, true, false};
// A read that goes out as an enciphered POST, unlike the plain GET rows for coins, bills and cards
// above.
constexpr ApiEndpoint kWalletBalance{"io-user/api/custAccount/getCustAccountByUserId", Method::post,
                                     Body::envelope, false, false};

// Ties the kind word callers use to the complete endpoint that switches it, so a new kind needs
// just one more row in the table below.
struct VerifyKind {
    const char *kind;
    ApiEndpoint endpoint;
};
constexpr VerifyKind kAddFriendVerify[] = {
    {"account", {"io-user/api/user/updateAllowNicknameSearch", Method::post, Body::envelope, true, true}},
    {"phone", {"io-user/api/user/updateAllowPhoneSearch", Method::post, Body::envelope, true, true}},
    {"group", {"io-user/api/user/updateAddMethodGroup", Method::post, Body::envelope, true, true}},
    {"card", {"io-user/api/user/updateAddMethodCard", Method::post, Body::envelope, true, true}},
    {"qr", {"io-user/api/user/updateAddMethodQr", Method::post, Body::envelope, true, true}},
};

// Compares the words exactly, case included: "qr" finds the fifth row, "QR" finds nothing. The
// pointer leads into the constant table, so it stays valid for the whole run; callers must test it
// for null before use.
const ApiEndpoint *addFriendVerifyEndpoint(const QString &kind)
{
    for (const auto &row : kAddFriendVerify) {
        if (kind == QLatin1String(row.kind))
            return &row.endpoint;
    }
    return nullptr;
}

QString currentUid()
{
    return UserInfoVm::instance().currentUser().uid();
}

// Keeps "not given" apart from "given but empty": no value becomes JSON null, while a present
// empty string stays a string.
Json textOrNull(const std::optional<QString> &value)
{
    return value ? Json(*value) : Json(nullptr);
}

} // namespace

ApiMyInfo &ApiMyInfo::instance()
{
    static ApiMyInfo api;
    return api;
}

// Asks the friend-info endpoint about oneself: the same id, read once, fills both friend_uid and
// my_uid, so the two cannot differ within a request.
QCoro::Task<BaseResponse> ApiMyInfo::getUserInfo()
{
    const QString uid = currentUid();
    Json params = Json::object();
    params["use_mail"] = "1";
    params["friend_uid"] = uid;
    params["my_uid"] = uid;
    return api_call::call(kGetUserInfo, params);
}

// All four profile keys are present in every request, with null for those the caller left out. The
// parameters share one type, so swapped arguments compile unnoticed; the order is account number,
// birthday, nickname, sex.
QCoro::Task<BaseResponse> ApiMyInfo::updateUserInfo(std::optional<QString> accountNumber,
                                                    std::optional<QString> birthday,
                                                    std::optional<QString> nickName,
                                                    std::optional<QString> sex)
{
    Json params = Json::object();
    params["uid"] = currentUid();
    params["nickName"] = textOrNull(nickName);
    params["sex"] = textOrNull(sex);
    params["birthday"] = textOrNull(birthday);
    params["accountNumber"] = textOrNull(accountNumber);
    return api_call::call(kUpdateUserInfo, params);
}

QCoro::Task<BaseResponse> ApiMyInfo::updateUserSignature(QString text)
{
    Json params = Json::object();
    params["uid"] = currentUid();
    params["whats_up"] = text;
    return api_call::call(kUpdateSignature, params);
}

// Two names travel with the upload. The file part keeps the local name, while the file_name field
// is built from the user id and a fresh uuid: for user 42 and /tmp/me.jpg the part is called
// me.jpg and the field reads 42_<uuid>.jpg. The content type and the suffix are fixed, not derived
// from the path.
QCoro::Task<BaseResponse> ApiMyInfo::uploadChatImage(QString path)
{
    const QString uid = currentUid();
    HttpFormFile file;
    file.path = path;
    file.fileName = QFileInfo(path).fileName();
    file.contentType = "image/jpeg";
    Json fields = Json::object();
    fields["user_uid"] = uid;
    fields["file_name"] = uid + QLatin1Char('_') + Utils::uuid() + QStringLiteral(".jpg");
    fields["token"] = Settings::avatarUploadToken();
    return api_call::call(kUploadAvatar, fields, {{QStringLiteral("file"), file}});
}

QCoro::Task<BaseResponse> ApiMyInfo::checkRealNameAuthentication()
{
    Json params = Json::object();
    params["userId"] = currentUid();
    return api_call::call(kRealName, params);
}

QCoro::Task<BaseResponse> ApiMyInfo::getIosCoinBalance(QString userId)
{
    return api_call::call(kCoinBalance, Json{{"userId", userId}});
}

QCoro::Task<BaseResponse> ApiMyInfo::getIosCoinRechargeRecords(QString userId)
{
    return api_call::call(kCoinRecharges, Json{{"userId", userId}});
}

QCoro::Task<BaseResponse> ApiMyInfo::getIosCoinConsumeRecords(QString userId)
{
    return api_call::call(kCoinConsumes, Json{{"userId", userId}});
}

// The arguments are unnamed because nothing reads them. co_return wraps the ready response in a
// task, so a page awaits a blocked operation exactly as it awaits a real request; the other
// blocked methods below work the same way.
QCoro::Task<BaseResponse> ApiMyInfo::alipayCoinRecharge(QString, QString)
{
    co_return DesktopPayment::blockedResponse();
}

// Numbers go out as unpadded decimal text: year 2024, month 3, page 1 become "2024", "3" and "1",
// with pageSize "20". Neither month nor page is range-checked here.
QCoro::Task<BaseResponse> ApiMyInfo::custAccountRecordQueryRecord(QString loginUid, int year, int month,
                                                                  int pageNum, QString priceType,
                                                                  QString status)
{
    Json params = Json::object();
    params["loginUid"] = loginUid;
    params["year"] = QString::number(year);
    params["month"] = QString::number(month);
    params["type"] = "";
    params["pageNum"] = QString::number(pageNum);
    params["pageSize"] = QString::number(kBillPageSize);
    // An empty filter drops its key altogether, whereas type is sent even though it is empty.
    if (!status.isEmpty())
        params["status"] = status;
    if (!priceType.isEmpty())
        params["priceType"] = priceType;
    return api_call::call(kBillRecords, params);
}

QCoro::Task<BaseResponse> ApiMyInfo::queryPayCards(QString userId)
{
    return api_call::call(kPayCards, Json{{"userId", userId}});
}

QCoro::Task<BaseResponse> ApiMyInfo::addPayCard(QString, QString, QString)
{
    co_return DesktopPayment::blockedResponse();
}

QCoro::Task<BaseResponse> ApiMyInfo::deletePayCards(QStringList)
{
    co_return DesktopPayment::blockedResponse();
}

QCoro::Task<BaseResponse> ApiMyInfo::custAccountGetAllByUserId(QString uid)
{
    return api_call::call(kWalletBalance, Json{{"uid", uid}});
}

QCoro::Task<BaseResponse> ApiMyInfo::submitWithdrawal(QString, QString, QString, QString)
{
    co_return DesktopPayment::blockedResponse();
}

QCoro::Task<BaseResponse> ApiMyInfo::updatePayPwd(QString, QString, QString, QString)
{
    co_return DesktopPayment::blockedResponse();
}

// Uses the same lookup as setAddFriendVerify, so the path reported here is the one that method
// posts to.
QString ApiMyInfo::addFriendVerifyPath(const QString &kind)
{
    const ApiEndpoint *endpoint = addFriendVerifyEndpoint(kind);
    return endpoint ? QString::fromLatin1(endpoint->path) : QString();
}

// Only the kind is checked; status is passed on as given. The kind selects the path and does not
// appear in the body.
QCoro::Task<BaseResponse> ApiMyInfo::setAddFriendVerify(int status, QString kind)
{
    const ApiEndpoint *endpoint = addFriendVerifyEndpoint(kind);
    if (!endpoint) {
        // Nothing to send for a kind the service does not know; answered locally.
        BaseResponse unknown(-101, S::current()->general_unknown_error());
        // The flag is set separately from the code and message given to the constructor, marking
        // this local answer as an error.
        unknown.error = true;
        // This function returns tasks with a plain return and so cannot use co_return itself; the
        // small coroutine lambda does it instead. It captures nothing and takes the response by
        // value, so the response lives in the coroutine's own frame and does not depend on the
        // local variable or the temporary lambda.
        return [](BaseResponse r) -> QCoro::Task<BaseResponse> { co_return r; }(std::move(unknown));
    }
    Json params = Json::object();
    params["userId"] = currentUid();
    params["status"] = status;
    return api_call::call(*endpoint, params);
}

// Sends the request and nothing more: this method does not clear the local session, which is the
// job of ApiLogin::clearSignedInState().
QCoro::Task<BaseResponse> ApiMyInfo::cancelAccount(QString pwd)
{
    Json params = Json::object();
    params["userId"] = currentUid();
    params["pwd"] = pwd;
    return api_call::call(kCancelAccount, params);
}

// The type and mode of the check are constants, so a caller supplies only the name and the card
// number; both are passed on without trimming or a format check.
QCoro::Task<BaseResponse> ApiMyInfo::realNameAuthByTwoElement(QString realName, QString idCard)
{
    Json params = Json::object();
    params["userId"] = currentUid();
    params["realName"] = realName;
    params["idCard"] = idCard;
    params["verifyType"] = "TWO_ELEMENT";
    params["verifyMode"] = "aliyun";
    return api_call::call(kRealNameVerify, params);
}

// No field is checked or dropped when empty: all five keys go out in every request, with the user
// id added here and not taken from the caller.
QCoro::Task<BaseResponse> ApiMyInfo::feedback(QString type, QString content, QString imgs, QString tel)
{
    Json params = Json::object();
    params["type"] = type;
    params["content"] = content;
    params["imgs"] = imgs;
    params["tel"] = tel;
    params["userId"] = currentUid();
    return api_call::call(kFeedback, params);
}
