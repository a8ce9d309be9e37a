/*
 * Prepares what requests need before the first one goes out: a payload key that fits the API host,
 * the base address and a source of common headers. The key is checked first, and only then are the
 * two process-wide settings written. The headers come from one request-parameter object held by
 * the singleton, which sign-in code can update later. Avatar addresses are built here too, without
 * any of that state.
 */
#include "app/app_init_config.h"

#include "app/desktop/desktop_diagnostics.h"
#include "app/http/http_api_request.h"
#include "app/http/http_request.h"
#include "app/utils/image_cdn_url.h"
#include "engine/process_state.h"
#include "engine/settings.h"

#include <QUrl>

#include <stdexcept>

AppInitConfig &AppInitConfig::instance()
{
    static AppInitConfig config;
    return config;
}

namespace {
PROCESS_STATE_RESET("AppInitConfig", [] { AppInitConfig::resetForTest(); });
} // namespace

QString AppInitConfig::payloadKeyProblem(const QString &payloadKey, const QString &apiBase)
{
    // The length counts UTF-8 bytes, not characters: 16 ASCII letters pass, while 15 of them plus
    // one "é" make 17 bytes and are refused.
    if (payloadKey.toUtf8().size() != 16)
        return QStringLiteral("the payload key is not 16 bytes long; no request could be enciphered");
    const QUrl base(apiBase);
    if (Settings::isDevelopmentPayloadKey(payloadKey) && !Settings::isLoopbackHost(base.host()))
        return QStringLiteral("the development payload key is only for a loopback API host; build with the "
                              "service's key (TELVI_PAYLOAD_KEY)");
    return QString();
}

QCoro::Task<void> AppInitConfig::initConfig()
{
    // The check must stay ahead of initDio, so that a refused key leaves the base address and the
    // header source unset.
    const QString problem = payloadKeyProblem(Settings::payloadKey(), Settings::apiBaseUrl());
    if (!problem.isEmpty()) {
        DesktopDiagnostics::instance().record(QStringLiteral("network.payload_key_refused"));
        // Thrown inside a coroutine, so the error reaches the caller when it awaits the task.
        throw std::runtime_error(problem.toStdString());
    }
    initDio();
    co_return;
}

void AppInitConfig::initDio()
{
    // The slash is added here because endpoint paths such as "io-user/api/..." start without one.
    HttpApiRequest::apiServiceUrl = Settings::apiBaseUrl() + QLatin1Char('/');
    // The lambda reads m_param on each call, so values set by updateBaseMap later are seen without
    // installing the source again.
    http_request::setHeaderSource([] { return AppInitConfig::instance().m_param.getRequestMap(); });
}

void AppInitConfig::updateBaseMap(const std::optional<QString> &uid, const std::optional<QString> &satoken)
{
    m_param.updateOnceBaseMap(uid, satoken);
}

void AppInitConfig::resetForTest()
{
    instance().m_param = BaseRequestParam();
    HttpApiRequest::apiServiceUrl.reset();
    http_request::setHeaderSource({});
}

namespace {
// The resize keeps the proportions, and limit_1 keeps smaller pictures from being enlarged.
const char *const kAvatarQuery = "?x-oss-process=image/resize,m_lfit,w_240,limit_1/quality,q_65";
}

// Encoding keeps the id within one path segment: "a/b" becomes "a%2Fb". The encoded text is pure
// ASCII, so fromLatin1 loses nothing.
QString AppInitConfig::avatarUrl(const QString &uid)
{
    return ImageCdnUrl::cdnOrigin() + QLatin1String("/avatar/") +
           QString::fromLatin1(QUrl::toPercentEncoding(uid)) + QLatin1String(kAvatarQuery);
}

QString AppInitConfig::groupUrl(const QString &groupId)
{
    return ImageCdnUrl::cdnOrigin() + QLatin1String("/group_avatar/") +
           QString::fromLatin1(QUrl::toPercentEncoding(groupId)) + QLatin1String(kAvatarQuery);
}
