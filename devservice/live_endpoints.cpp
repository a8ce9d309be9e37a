#include "devservice/live_endpoints.h"

#include <QDateTime>

#include "devservice/account_endpoints.h"

namespace {

const QString kJoin = QStringLiteral("io-live/api/live/join/room");
const QString kToken = QStringLiteral("io-live/api/live/token");
constexpr std::int64_t kOk = 10000;
constexpr std::int64_t kRefused = 10001;

} // namespace

LiveEndpoints &LiveEndpoints::of(DevService &dev)
{
    auto *existing = dev.findChild<LiveEndpoints *>(QString(), Qt::FindDirectChildrenOnly);
    return existing ? *existing : *new LiveEndpoints(dev);
}

LiveEndpoints::LiveEndpoints(DevService &dev) : QObject(&dev), m_dev(dev), m_secret(media_token::newSecret())
{
}

qint64 LiveEndpoints::now() const
{
    return m_clock ? m_clock() : QDateTime::currentSecsSinceEpoch();
}

QByteArray LiveEndpoints::mediaToken(const media_token::Grant &grant) const
{
    return media_token::sign(m_secret, grant);
}

media_token::Grant LiveEndpoints::grantFor(const QString &identity, const QString &name,
                                           const QString &room) const
{
    media_token::Grant grant;
    grant.identity = identity;
    grant.name = name;
    grant.room = room;
    grant.notBefore = now();
    grant.expires = grant.notBefore + media_token::kLifetimeSeconds;
    return grant;
}

media_token::Checked LiveEndpoints::checkMediaToken(const QByteArray &token) const
{
    return media_token::verify(m_secret, token, now());
}

std::optional<DevService::Reply> LiveEndpoints::handle(const DevService::Request &request)
{
    const Json params = request.params();
    if (request.path == kJoin) {
        const QString no = DevService::paramText(params, "liveRoomNo");
        const QString user = DevService::paramText(params, "userId");
        if (m_joinFails)
            return DevService::plainReply(kRefused, nullptr, QStringLiteral("直播间暂不可用"));
        if (no.isEmpty() || user.isEmpty())
            return DevService::plainReply(kRefused, nullptr, QStringLiteral("参数错误"));
        m_joins.push_back(no + QLatin1Char('/') + user);
        return DevService::plainReply(kOk, nullptr);
    }
    if (request.path == kToken) {
        const QString room = DevService::paramText(params, "roomName");
        const QString user = DevService::paramText(params, "userId");
        const QString name = DevService::paramText(params, "userName");
        if (m_tokenFails)
            return DevService::plainReply(kRefused, nullptr, QStringLiteral("直播间暂不可用"));
        if (room.isEmpty() || user.isEmpty())
            return DevService::plainReply(kRefused, nullptr, QStringLiteral("参数错误"));
        // The token lets its holder into the room as `user`: only that user gets one.
        if (AccountEndpoints::of(m_dev).callerOf(request, user) != user)
            return DevService::plainReply(kRefused, nullptr, QStringLiteral("请先登录"));
        m_tokens.push_back(room + QLatin1Char('/') + user + QLatin1Char('/') + name);
        Json data = Json::object();
        data["token"] = QString::fromLatin1(mediaToken(grantFor(user, name, room)));
        return DevService::plainReply(kOk, data);
    }
    return std::nullopt;
}
