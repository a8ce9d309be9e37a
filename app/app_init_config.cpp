#include "app/app_init_config.h"

#include "app/http/http_api_request.h"
#include "app/http/http_request.h"
#include "engine/settings.h"
#include "app/utils/image_cdn_url.h"

#include <QUrl>

AppInitConfig &AppInitConfig::instance()
{
    static AppInitConfig config;
    return config;
}

QCoro::Task<void> AppInitConfig::initConfig()
{
    initDio();
    co_return;
}

void AppInitConfig::initDio()
{
    HttpApiRequest::apiServiceUrl = Settings::apiBaseUrl() + QLatin1Char('/');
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
const char *const kAvatarQuery = "?x-oss-process=image/resize,m_lfit,w_240,limit_1/quality,q_65";
}

QString AppInitConfig::avatarUrl(const QString &uid)
{
    return ImageCdnUrl::cdnOrigin() + QLatin1String("/avatar/") + QString::fromLatin1(QUrl::toPercentEncoding(uid))
           + QLatin1String(kAvatarQuery);
}

QString AppInitConfig::groupUrl(const QString &groupId)
{
    return ImageCdnUrl::cdnOrigin() + QLatin1String("/group_avatar/")
           + QString::fromLatin1(QUrl::toPercentEncoding(groupId)) + QLatin1String(kAvatarQuery);
}
