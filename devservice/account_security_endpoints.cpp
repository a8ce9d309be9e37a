// The account cancellation and the real-name check of the stand-in service's accounts.
#include "devservice/account_endpoints.h"

namespace {

const QString kSecurityEpNoRight = QStringLiteral("无权操作");
const QString kSecurityEpBadPassword = QStringLiteral("密码错误");
const QString kSecurityEpBadRequest = QStringLiteral("请求参数错误");
constexpr std::int64_t kSecurityEpOk = 10000;
constexpr std::int64_t kSecurityEpRefused = 10001;

} // namespace

bool AccountEndpoints::cancelAccount(const QString &uid)
{
    auto it = m_accounts.find(uid);
    if (it == m_accounts.end())
        return false;
    it->cancelled = true;
    it->account.tokens.clear();
    it->tokenDigests.clear();
    it->reloginDigests.clear();
    save();
    return true;
}

bool AccountEndpoints::isCancelled(const QString &uid) const
{
    auto it = m_accounts.find(uid);
    return it != m_accounts.end() && it->cancelled;
}

std::optional<DevService::Reply> AccountEndpoints::handleSecurity(const DevService::Request &request)
{
    const QString &path = request.path;
    if (path == QLatin1String("io-user/api/user/userLogout")) {
        auto refuse = [&](const QString &message) {
            return m_dev.envelopeReply(kSecurityEpRefused, std::nullopt, message);
        };
        if (!request.newData || !request.newData->is_object())
            return refuse(kSecurityEpBadRequest);
        const Json &params = *request.newData;
        // Only the signed-in user, proven by the token the request carries, for the own account; the
        // password is the consent and is compared exactly as sent.
        const QString uid = json_util::idText(params, "userId");
        if (uid.isEmpty() || signedInCaller(request) != uid)
            return refuse(kSecurityEpNoRight);
        if (!passwordMatches(uid, json_util::text(params, "pwd")))
            return refuse(kSecurityEpBadPassword);
        cancelAccount(uid);
        return m_dev.envelopeReply(kSecurityEpOk, std::nullopt);
    }
    if (path == QLatin1String("io-user/api/realNameAuthentication/verify")) {
        // Sent plain. The name and the number are checked for presence only and never printed; the request
        // log shows them redacted.
        const Json params = request.params();
        const QString uid = json_util::idText(params, "userId");
        if (uid.isEmpty() || json_util::text(params, "realName").isEmpty() ||
            json_util::text(params, "idCard").isEmpty())
            return DevService::plainReply(kSecurityEpRefused, nullptr, kSecurityEpBadRequest);
        // Only the user themself, proven by the token the request carries, has their name checked.
        if (callerOf(request, uid) != uid)
            return DevService::plainReply(kSecurityEpRefused, nullptr, kSecurityEpNoRight);
        const RealNameVerdict &verdict = m_realNameVerdict;
        if (verdict.passes)
            m_dev.setRealNameFlag(uid, Json(true));
        return DevService::plainReply(verdict.status, verdict.data, verdict.msg);
    }
    return std::nullopt;
}

std::optional<DevService::Reply> AccountEndpoints::realNameControl(const DevService::Request &request)
{
    if (request.method != "POST")
        return DevService::jsonReply(Json{{"error", "POST only"}}, 405);
    const Json body = request.json && request.json->is_object() ? *request.json : Json::object();
    RealNameVerdict verdict;
    verdict.status = json_util::integer(body, "status", verdict.status);
    if (body.contains("data"))
        verdict.data = body.at("data");
    verdict.msg = json_util::text(body, "msg");
    if (body.contains("passes") && body.at("passes").is_boolean())
        verdict.passes = body.at("passes").get<bool>();
    setRealNameVerdict(verdict);
    return DevService::jsonReply(Json{{"status", verdict.status}, {"passes", verdict.passes}});
}
