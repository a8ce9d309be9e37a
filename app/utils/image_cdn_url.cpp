#include "app/utils/image_cdn_url.h"

#include <QUrlQuery>

#include "engine/settings.h"

namespace {

struct HostSetting {
    QString scheme; // empty when the setting is a bare host
    QString host;   // lower case
    int port = -1;
};

HostSetting parseHostSetting(const QString &value)
{
    HostSetting setting;
    const QString trimmed = value.trimmed();
    if (trimmed.isEmpty())
        return setting;
    if (trimmed.contains(QLatin1String("://"))) {
        const QUrl url(trimmed);
        setting.scheme = url.scheme().toLower();
        setting.host = url.host().toLower();
        setting.port = url.port();
        return setting;
    }
    // A bare "host" or "host:port".
    const QUrl url(QLatin1String("https://") + trimmed);
    setting.host = url.host().toLower();
    setting.port = url.port();
    return setting;
}

bool isHttpScheme(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

int defaultPort(const QString &scheme)
{
    const QString lower = scheme.toLower();
    if (lower == QLatin1String("https"))
        return 443;
    if (lower == QLatin1String("http"))
        return 80;
    return -1;
}

// The same host on the same port: a port left out stands for its scheme's default, so
// "https://host:443" is the host of a setting "https://host" (or of a bare "host").
bool hostMatches(const QUrl &url, const HostSetting &setting)
{
    if (setting.host.isEmpty() || url.host().toLower() != setting.host)
        return false;
    const int urlDefault = defaultPort(url.scheme());
    const int urlPort = url.port(urlDefault);
    const int settingPort = setting.port >= 0 ? setting.port : urlDefault;
    return urlPort == settingPort;
}

// Strict form for moving a URL to another host: a port the URL names must be the setting's own (tests run
// the bucket on loopback); a public bucket URL with a port of its own, even the default one, stays.
bool hostMatchesWithoutOwnPort(const QUrl &url, const HostSetting &setting)
{
    return hostMatches(url, setting) && url.port() == setting.port;
}

// The text after "scheme://authority": path, query and fragment as the caller wrote them.
QString afterAuthority(const QString &text)
{
    const int schemeEnd = text.indexOf(QLatin1String("://"));
    if (schemeEnd < 0)
        return QString();
    const int authorityStart = schemeEnd + 3;
    for (int i = authorityStart; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('/') || c == QLatin1Char('?') || c == QLatin1Char('#'))
            return text.mid(i);
    }
    return QString();
}

} // namespace

bool ImageCdnUrl::isSigned(const QUrl &url)
{
    const QUrlQuery query(url);
    for (const auto &item : query.queryItems(QUrl::FullyDecoded)) {
        const QString name = item.first.toLower();
        if (name == QLatin1String("signature") || name == QLatin1String("ossaccesskeyid") ||
            name == QLatin1String("security-token") || name == QLatin1String("expires") ||
            name == QLatin1String("auth_key"))
            return true;
        if (name.startsWith(QLatin1String("x-oss-")) && name != QLatin1String("x-oss-process"))
            return true;
    }
    return false;
}

QString ImageCdnUrl::resolve(const QString &url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || !isHttpScheme(parsed))
        return url;
    const HostSetting bucket = parseHostSetting(Settings::ossBucketHost());
    if (!parsed.userInfo().isEmpty() || !hostMatchesWithoutOwnPort(parsed, bucket) || isSigned(parsed))
        return url;
    const HostSetting cdn = parseHostSetting(Settings::imageCdnHost());
    if (cdn.host.isEmpty())
        return url;
    return cdnOrigin() + afterAuthority(url);
}

QString ImageCdnUrl::cdnOrigin()
{
    const HostSetting cdn = parseHostSetting(Settings::imageCdnHost());
    QString scheme = QStringLiteral("https");
    // Plain http only where the settings point at a local stand-in.
    if (cdn.scheme == QLatin1String("http") && Settings::isLoopbackHost(cdn.host))
        scheme = cdn.scheme;
    QString origin = scheme + QLatin1String("://") + cdn.host;
    if (cdn.port >= 0)
        origin += QLatin1Char(':') + QString::number(cdn.port);
    return origin;
}

bool ImageCdnUrl::isCdnHost(const QUrl &url)
{
    return hostMatches(url, parseHostSetting(Settings::imageCdnHost()));
}

bool ImageCdnUrl::isBucketHost(const QUrl &url)
{
    return hostMatches(url, parseHostSetting(Settings::ossBucketHost()));
}

bool ImageCdnUrl::isOssHost(const QUrl &url)
{
    QString domain = Settings::ossProviderDomain().trimmed().toLower();
    if (domain.contains(QLatin1String("://")))
        domain = QUrl(domain).host().toLower();
    if (domain.isEmpty())
        return false;
    return url.host().toLower().endsWith(QLatin1Char('.') + domain);
}
