#include "app/api/api_my_info.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRandomGenerator>

#include "app/http/http_api_request.h"
#include "app/http/http_request.h"
#include "app/provider/user_info_vm.h"
#include "app/utils/aes_util.h"
#include "app/utils/utils.h"

namespace {

QString currentUid()
{
    return UserInfoVm::instance().currentUser().uid();
}

Json textOrNull(const std::optional<QString> &value)
{
    return value ? Json(*value) : Json(nullptr);
}

Json envelope(const Json &params)
{
    Json body = Json::object();
    body["newData"] = AesUtil::encrypt(json_util::dump(params));
    return body;
}

QCoro::Task<BaseResponse> sendEnveloped(QString path, Json params)
{
    auto request = HttpApiRequest::post(path);
    request.params(envelope(params)).needLoading(true);
    request.showErrorToast = true;
    co_return co_await http_request::_startRequest(std::move(request));
}

} // namespace

ApiMyInfo &ApiMyInfo::instance()
{
    static ApiMyInfo api;
    return api;
}

QCoro::Task<BaseResponse> ApiMyInfo::getUserInfo()
{
    const QString uid = currentUid();
    Json params = Json::object();
    params["use_mail"] = "1";
    params["friend_uid"] = uid;
    params["my_uid"] = uid;
    // The path is named before the co_await: g++ 12 may destroy temporaries inside it twice.
    const QString path = QStringLiteral("io-im/api/friends/getFriendsInfo");
    BaseResponse response = co_await sendEnveloped(path, params);
    co_return response;
}

QCoro::Task<BaseResponse> ApiMyInfo::updateUserInfo(std::optional<QString> accountNumber, std::optional<QString> birthday,
                                                    std::optional<QString> nickName, std::optional<QString> sex)
{
    Json params = Json::object();
    params["uid"] = currentUid();
    params["nickName"] = textOrNull(nickName);
    params["sex"] = textOrNull(sex);
    params["birthday"] = textOrNull(birthday);
    params["accountNumber"] = textOrNull(accountNumber);
    const QString path = QStringLiteral("io-user/api/user/userUpdate");
    BaseResponse response = co_await sendEnveloped(path, params);
    co_return response;
}

QCoro::Task<BaseResponse> ApiMyInfo::updateUserSignature(QString text)
{
    Json params = Json::object();
    params["uid"] = currentUid();
    params["whats_up"] = text;
    const QString path = QStringLiteral("io-user/api/user/userUpdatePersonalSignature");
    BaseResponse response = co_await sendEnveloped(path, params);
    co_return response;
}

QCoro::Task<BaseResponse> ApiMyInfo::uploadChatImage(QString path)
{
    const QString uid = currentUid();
    auto request = HttpApiRequest::postFormData(QStringLiteral("io-user/api/file/userAvatarUploader"));
    HttpFormFile file;
    file.path = path;
    file.fileName = QFileInfo(path).fileName();
    file.contentType = "image/jpeg";
    Json fields = Json::object();
    fields["user_uid"] = uid;
    fields["file_name"] = uid + QLatin1Char('_') + Utils::uuid() + QStringLiteral(".jpg");
    fields["token"] = "token";
    request.file(QStringLiteral("file"), file).params(fields).needLoading(true);
    request.showErrorToast = true;
    co_return co_await http_request::_startRequest(std::move(request));
}

QCoro::Task<BaseResponse> ApiMyInfo::checkRealNameAuthentication()
{
    Json params = Json::object();
    params["userId"] = currentUid();
    auto request = HttpApiRequest::get(QStringLiteral("io-user/api/remote/user/realNameAuthentication"));
    request.params(params);
    co_return co_await http_request::_startRequest(std::move(request));
}

QString ApiMyInfo::addFriendVerifyPath(const QString &kind)
{
    if (kind == QLatin1String("account"))
        return QStringLiteral("io-user/api/user/updateAllowNicknameSearch");
    if (kind == QLatin1String("phone"))
        return QStringLiteral("io-user/api/user/updateAllowPhoneSearch");
    if (kind == QLatin1String("group"))
        return QStringLiteral("io-user/api/user/updateAddMethodGroup");
    if (kind == QLatin1String("card"))
        return QStringLiteral("io-user/api/user/updateAddMethodCard");
    if (kind == QLatin1String("qr"))
        return QStringLiteral("io-user/api/user/updateAddMethodQr");
    return QString();
}

QCoro::Task<BaseResponse> ApiMyInfo::setAddFriendVerify(int status, QString kind)
{
    const QString path = addFriendVerifyPath(kind);
    if (path.isEmpty()) {
        // Nothing to send for a kind the service does not know; answered locally.
        BaseResponse unknown(-101, QStringLiteral("系统出现未知错误"));
        unknown.error = true;
        co_return unknown;
    }
    Json params = Json::object();
    params["userId"] = currentUid();
    params["status"] = status;
    co_return co_await sendEnveloped(path, params);
}
