#pragma once

#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

#include "app/http/base_request_param.h"

// The network configuration: the API base for relative request paths and the source of the common
// headers. The start-up step "network" runs initConfig; the login flows call updateBaseMap.
class AppInitConfig {
public:
    static AppInitConfig &instance();

    // Checks the payload key against the API base (payloadKeyProblem), then runs initDio. Fails with a
    // clear message (and a diagnostics event) when the key cannot serve the API host; nothing is set then.
    QCoro::Task<void> initConfig();
    // Sets HttpApiRequest::apiServiceUrl to the API base URL followed by "/" and installs the header
    // source (getRequestMap of this instance's BaseRequestParam).
    void initDio();
    // Rebuilds the once-map (none = the header is not sent).
    void updateBaseMap(const std::optional<QString> &uid, const std::optional<QString> &satoken);

    BaseRequestParam &baseRequestParam() { return m_param; }

    // Why `payloadKey` cannot serve `apiBase`, empty when it can: a key that is not 16 bytes (every
    // envelope would be empty), or the development key for an API host that is not loopback. The
    // message never quotes the key.
    static QString payloadKeyProblem(const QString &payloadKey, const QString &apiBase);

    // The avatar of a user and of a group on the image CDN, found by id alone (ids are
    // percent-encoded), resized to 240 wide at quality 65.
    static QString avatarUrl(const QString &uid);
    static QString groupUrl(const QString &groupId);

    // Forgets the once-map, the API base and the header source (also the process reset).
    static void resetForTest();

private:
    AppInitConfig() = default;
    BaseRequestParam m_param;
};
