// The SMS code, registration, password-reset and phone-change endpoints of the stand-in service's accounts.
#include <QRegularExpression>

#include "devservice/account_endpoints.h"
#include "devservice/contact_endpoints.h"

namespace {

const QString kCodeEpBadCode = QStringLiteral("验证码错误或已失效");
const QString kCodeEpBadPhone = QStringLiteral("手机号格式不正确");
const QString kCodeEpBadInvite = QStringLiteral("邀请码无效");
const QString kCodeEpTaken = QStringLiteral("该手机号已注册");
const QString kCodeEpBound = QStringLiteral("该手机号已被其他账号绑定");
const QString kCodeEpBadRequest = QStringLiteral("请求参数错误");
const QString kCodeEpNoRight = QStringLiteral("无权操作");
// One message for an unknown phone and a wrong code: the reply tells no one which phones exist.
const QString kCodeEpLoginRefused = QStringLiteral("手机号或验证码错误");
const QString kCodeEpRegisterPassword = QStringLiteral("请设置6至20位密码，不含空格");
const QString kCodeEpResetPassword = QStringLiteral("请输入6~12位密码");

constexpr std::int64_t kCodeEpOk = 10000;
// Where the search for a free uid starts when a new user registers.
constexpr int kCodeEpFirstNewUid = 30001;

// Eleven ASCII digits with nothing trimmed, so a number with spaces or a country prefix is
// refused.
bool codeEpPhoneShape(const QString &phone)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{11}$"));
    return digits.match(phone).hasMatch();
}

// The range `!` to `~` is printable ASCII without the space, so letters outside ASCII are refused
// too. A reset follows a different rule, 6 to 12 characters of any kind.
bool codeEpRegisterPasswordAllowed(const QString &password)
{
    static const QRegularExpression rule(QStringLiteral("^[!-~]{6,20}$"));
    return rule.match(password).hasMatch();
}

} // namespace

// Compared case-sensitively by the callers, which trim the entered code first.
const QStringList &AccountEndpoints::inviteCodes()
{
    static const QStringList codes{QStringLiteral("888888"), QStringLiteral("TELVI2026")};
    return codes;
}

// Returns nullopt for a path that is none of its own. `handle` asks it last, so that nullopt
// becomes the answer of the whole class.
std::optional<DevService::Reply> AccountEndpoints::handleCodes(const DevService::Request &request)
{
    const QString &path = request.path;
    auto refuse = [&](const QString &message) {
        return m_dev.envelopeReply(kRefusedStatus, std::nullopt, message);
    };
    auto ok = [&] { return m_dev.envelopeReply(kCodeEpOk, std::nullopt); };

    // Handled before the envelope check below, because this call brings its parameters outside the
    // envelope and gets a plain reply.
    if (path == QLatin1String("io-user/api/system/checkRegisterInvite")) {
        // Sent plain, as the registration page sends it.
        const QString invite = json_util::text(request.params(), "invitCode").trimmed();
        if (invite.isEmpty() || !inviteCodes().contains(invite))
            return DevService::plainReply(kRefusedStatus, nullptr, kCodeEpBadInvite);
        return DevService::plainReply(kCodeEpOk, nullptr, QString());
    }

    const bool getCode = path == QLatin1String("io-user/api/system/getPhoneCode");
    const bool checkCode = path == QLatin1String("io-user/api/system/checkPhoneCode") ||
                           path == QLatin1String("io-user/api/system/checkPhoneSmsCode");
    const bool resetPassword = path == QLatin1String("io-user/api/user/userUpdatePassword");
    const bool changePhone = path == QLatin1String("io-user/api/user/updatePhone");
    // Must come before the envelope check: otherwise a request meant for other endpoints would be
    // refused here instead of being passed on.
    if (!getCode && !checkCode && !resetPassword && !changePhone)
        return std::nullopt;
    // These travel only in the envelope; anything else is a client fault.
    if (!request.newData || !request.newData->is_object())
        return refuse(kCodeEpBadRequest);
    const Json &params = *request.newData;
    auto text = [&](const char *key) { return json_util::text(params, key); };

    if (getCode) {
        const QString phone = text("phone");
        const QString scene = text("modelKey");
        if (!codeEpPhoneShape(phone))
            return refuse(kCodeEpBadPhone);
        // Codes are issued per scene, and the scene has to be the one the later `spend` names,
        // such as `password_change` or `tel_change`.
        if (!SmsCodes::knownScene(scene))
            return refuse(kCodeEpBadRequest);
        // Sent whether or not the phone has an account, so the answer tells no one which phones exist.
        const SmsCodes::Sent sent = m_sms.issue(phone, scene);
        // The reply does not contain the code. It leaves through this signal, and `smsControl` can
        // read it back.
        emit smsCodeSent(sent.phone, sent.scene, sent.code);
        return ok();
    }
    if (checkCode) {
        // Asks `check` and not `spend`, and names no scene: this only tells the page whether the
        // code fits, while the step that acts on it spends it.
        if (!m_sms.check(text("phone"), text("code")))
            return refuse(kCodeEpBadCode);
        return ok();
    }
    if (resetPassword) {
        const QString phone = text("phone");
        const QString password = text("psw");
        Stored *stored = byPhone(phone);
        // An unknown phone gets the same message as a wrong code.
        if (!stored)
            return refuse(kCodeEpBadCode);
        // Signed in, only the own password; signed out the code alone proves the phone.
        if (params.contains("uid") && !params["uid"].is_null() &&
            json_util::idText(params, "uid") != stored->account.uid)
            return refuse(kCodeEpNoRight);
        // Tested before the code is spent, so a password of the wrong length does not cost the
        // user the code.
        if (password.size() < 6 || password.size() > 12)
            return refuse(kCodeEpResetPassword);
        if (!m_sms.spend(phone, QStringLiteral("password_change"), text("code")))
            return refuse(kCodeEpBadCode);
        // Cannot fail here: the account was just found and the password has at least 6 characters.
        // It also saves.
        changePassword(stored->account.uid, password);
        return ok();
    }
    // The phone change: only the signed-in user, proven by the token the request carries, for the own
    // account.
    const QString uid = json_util::idText(params, "userId");
    auto account = m_accounts.find(uid);
    // `signedInCaller` returns an empty text when the headers prove nobody, so an empty `userId`
    // would compare equal to it; the `isEmpty` test rules that out.
    if (uid.isEmpty() || signedInCaller(request) != uid || account == m_accounts.end())
        return refuse(kCodeEpNoRight);
    const QString newPhone = text("newPhone");
    if (!codeEpPhoneShape(newPhone))
        return refuse(kCodeEpBadPhone);
    // The own current number passes; only another account holding the phone is a conflict.
    if (Stored *holder = byPhone(newPhone); holder && holder->account.uid != uid)
        return refuse(kCodeEpBound);
    // The code must have been issued for the new phone, which proves that the user can receive
    // messages there.
    if (!m_sms.spend(newPhone, QStringLiteral("tel_change"), text("code")))
        return refuse(kCodeEpBadCode);
    setPhone(*account, newPhone);
    return ok();
}

// Returns nullopt on success, with `stored` pointing at the account, and a refusal otherwise.
// `handleLogin` relies on this and uses `stored` only when no reply came back.
std::optional<DevService::Reply> AccountEndpoints::codeLogin(const Json &params, Stored *&stored)
{
    auto refuse = [&](const QString &message) {
        return m_dev.envelopeReply(kRefusedStatus, std::nullopt, message);
    };
    const QString phone = json_util::text(params, "loginName");
    const QString code = json_util::text(params, "loginPsw");
    // Only a JSON `true` selects registration; a missing key, the text "true" or the number 1 is
    // treated as an ordinary code login.
    const bool registration = params.contains("registrationOnly") &&
                              params["registrationOnly"].is_boolean() &&
                              params["registrationOnly"].get<bool>();
    if (!registration) {
        stored = byPhone(phone);
        // The lookup comes first, so no code is spent for a phone without an account.
        if (!stored || !m_sms.spend(phone, QStringLiteral("login"), code)) {
            stored = nullptr;
            return refuse(kCodeEpLoginRefused);
        }
        return std::nullopt;
    }
    const QString invite = json_util::text(params, "invitCode").trimmed();
    if (invite.isEmpty() || !inviteCodes().contains(invite))
        return refuse(kCodeEpBadInvite);
    if (!codeEpPhoneShape(phone))
        return refuse(kCodeEpBadPhone);
    if (byPhone(phone))
        return refuse(kCodeEpTaken);
    const QString password = json_util::text(params, "registerPassword");
    if (!codeEpRegisterPasswordAllowed(password))
        return refuse(kCodeEpRegisterPassword);
    // Spent last, after the invitation, phone and password have passed, so a mistake in those can
    // be corrected with the same code.
    if (!m_sms.spend(phone, QStringLiteral("register"), code))
        return refuse(kCodeEpBadCode);
    // Points into `m_accounts`, so it holds only until an account is added or removed.
    stored = &registerAccount(phone, password);
    return std::nullopt;
}

AccountEndpoints::Stored &AccountEndpoints::registerAccount(const QString &phone, const QString &password)
{
    // Takes the first free number: with 30001 and 30002 in use the new uid is 30003. The uid also
    // serves as the account number.
    int next = kCodeEpFirstNewUid;
    while (m_accounts.contains(QString::number(next)))
        ++next;
    const QString uid = QString::number(next);
    // The nickname ends in the last four digits of the phone, so a number ending in 5678 gives
    // 用户5678.
    const QString nickname = QStringLiteral("用户%1").arg(phone.right(4));
    Stored &stored = put(uid, phone, password, nickname, uid);
    // A user of the service like any other: the own record answers the profile reload.
    ContactEndpoints::of(m_dev).addUser(newProfileRecord(stored.account));
    // `put` does not write the file, so it has to be done here.
    save();
    return stored;
}

void AccountEndpoints::setPhone(Stored &stored, const QString &phone)
{
    // The phone is held twice, in the account and in the user's contact record, and both are
    // changed together. A user without a record is not given one here.
    stored.account.phone = phone;
    if (std::optional<Json> record = m_dev.userRecord(stored.account.uid)) {
        (*record)["phone"] = phone;
        ContactEndpoints::of(m_dev).addUser(*record);
    }
    save();
}

std::optional<DevService::Reply> AccountEndpoints::smsControl(const DevService::Request &request)
{
    const QString phone = request.query.queryItemValue(QStringLiteral("phone"));
    if (phone.isEmpty())
        return DevService::jsonReply(Json{{"error", "phone is required"}}, 400);
    // Looks up by phone alone; the reply names the scene the code belongs to. A missing parameter
    // gives 400, and a phone without a valid code gives 404.
    const std::optional<SmsCodes::Sent> sent = m_sms.latest(phone);
    if (!sent)
        return DevService::jsonReply(Json{{"error", "no valid code for this phone"}}, 404);
    return DevService::jsonReply(Json{{"phone", sent->phone},
                                      {"scene", sent->scene},
                                      {"code", sent->code},
                                      {"expiresAtMs", sent->expiresAtMs}});
}
