/*
 * Maps the platform kind to its name and to its session-id prefix, which is read from the settings
 * on each call.
 */
#include "app/im/im_client_platform.h"

#include "engine/settings.h"

QString ImClientPlatform::name() const
{
    switch (m_kind) {
    case Kind::desktop:
        return QStringLiteral("desktop");
    }
    return QString();
}

QString ImClientPlatform::prefix() const
{
    switch (m_kind) {
    case Kind::desktop:
        return Settings::imPlatformPrefix();
    }
    return QString();
}

QString ImClientPlatform::sessionIdFor(const QString &userId) const
{
    // With prefix "ab" and user "42" this gives "ab_42"; an empty prefix still leaves the
    // underscore, "_42".
    return prefix() + QLatin1Char('_') + userId;
}

QString ImClientPlatform::toString() const
{
    return QStringLiteral("ImClientPlatform.") + name();
}
