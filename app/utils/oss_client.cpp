#include "app/utils/oss_client.h"

#include <QUrl>

#include "engine/process_state.h"
#include "engine/settings.h"

namespace {

QString &bound()
{
    static QString url;
    return url;
}

PROCESS_STATE_RESET("OssClient", [] { bound().clear(); });

} // namespace

void OssClient::bindTokenEndpoint(const QString &url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme();
    // The address is not quoted: it names the service's host, which belongs in the settings, not in errors.
    if (!parsed.isValid() || parsed.host().isEmpty() ||
        (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        throw EndpointError("the storage token endpoint is not an absolute http(s) address");
    if (!Settings::isAllowedEndpoint(parsed))
        throw EndpointError("the storage token endpoint must use https unless its host is loopback");
    bound() = url;
}

QString OssClient::tokenEndpoint()
{
    return bound();
}
