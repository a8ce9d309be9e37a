#pragma once

#include <QString>
#include <QUrl>

#include "engine/engine_export.h"

// The client's settings (not user preferences): build-time defaults, each overridable by the
// environment variable TELVI_<NAME>. Values are read at every call so that a test can point the
// code under test at its own devservice before using it. Secrets among them are never logged.
class ENGINE_EXPORT Settings {
public:
    static QString value(const char *name);

    static QString apiBaseUrl() { return value("API_BASE_URL"); }
    static QString imEndpoint() { return value("IM_ENDPOINT"); }
    static QString imPlatformPrefix() { return value("IM_PLATFORM_PREFIX"); }
    static QString mediaServerEndpoint() { return value("MEDIA_SERVER_ENDPOINT"); }
    static QString imageCdnHost() { return value("IMAGE_CDN_HOST"); }
    static QString ossBucketHost() { return value("OSS_BUCKET_HOST"); }
    static QString ossBucketName() { return value("OSS_BUCKET_NAME"); }
    static QString ossRegion() { return value("OSS_REGION"); }
    static QString ossProviderDomain() { return value("OSS_PROVIDER_DOMAIN"); }
    static QString mapWebKey() { return value("MAP_WEB_KEY"); }
    // Scheme and host (and port) of the map web service that lists the places around a position.
    static QString mapWebHost() { return value("MAP_WEB_HOST"); }
    static QString shareBaseUrl() { return value("SHARE_BASE_URL"); }
    static QString shopBaseUrl() { return value("SHOP_BASE_URL"); }
    static QString payloadKey() { return value("PAYLOAD_KEY"); }
    static QString youthPinPrefix() { return value("YOUTH_PIN_PREFIX"); }
    // The `from` of frames the service itself sends (notices, kicks, service-made group events).
    static QString imServiceId() { return value("IM_SERVICE_ID"); }
    // Host name of the service's legal pages and the file name of its user terms page.
    static QString legalHost() { return value("LEGAL_HOST"); }
    static QString termsFile() { return value("TERMS_FILE"); }
    // Scheme and host of the web map that opens a shared place outside the app.
    static QString amapMarkerHost() { return value("AMAP_MARKER_HOST"); }
    // Scheme and host (and port) of the location map's raster tiles and of its data's copyright page.
    static QString mapTileHost() { return value("MAP_TILE_HOST"); }
    static QString mapCopyrightHost() { return value("MAP_COPYRIGHT_HOST"); }
    // The "token" field the avatar upload carries for the upload service.
    static QString avatarUploadToken() { return value("AVATAR_UPLOAD_TOKEN"); }
    // "1" lets the output carry users' texts, "0" keeps them out, empty follows the build (private_output).
    static QString debugLog() { return value("DEBUG_LOG"); }
    // Whether `key` is the development payload key of the build defaults (the key itself is not handed
    // out, so it cannot end up in a log by way of this class).
    static bool isDevelopmentPayloadKey(const QString &key);

    // Remote endpoints use https/wss; plain http/ws is accepted only for loopback hosts.
    static bool isAllowedEndpoint(const QUrl &url);
    static bool isLoopbackHost(const QString &host);
};
