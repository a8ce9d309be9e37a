/*
 * Resolves settings by name, environment first and the compiled-in table second, and judges
 * endpoint URLs by scheme and host. The two halves are independent: value() returns the text as
 * found, without running it through isAllowedEndpoint.
 */
#include "engine/settings.h"

#include <QHostAddress>
#include <QtGlobal>

#include "settings_defaults.h"

QString Settings::value(const char *name)
{
    const QByteArray envName = QByteArray("TELVI_") + name;
    // A variable that is set but empty still counts, so it replaces the default with an empty
    // string.
    if (qEnvironmentVariableIsSet(envName.constData()))
        return qEnvironmentVariable(envName.constData());
    for (const auto &entry : telvi_settings_defaults::kEntries) {
        if (qstrcmp(entry.name, name) == 0)
            return QString::fromUtf8(entry.value);
    }
    qFatal("Unknown setting %s", name);
    return {};
}

bool Settings::isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    if (!address.setAddress(host))
        return false;
    return address.isLoopback();
}

bool Settings::isAllowedEndpoint(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https") || scheme == QLatin1String("wss"))
        return true;
    if (scheme == QLatin1String("http") || scheme == QLatin1String("ws"))
        return isLoopbackHost(url.host());
    return false;
}

bool Settings::isDevelopmentPayloadKey(const QString &key)
{
    return key == QLatin1String(telvi_settings_defaults::kDevelopmentPayloadKey);
}
