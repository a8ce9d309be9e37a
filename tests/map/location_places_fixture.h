/*
 * Gives map tests a position provider they can script and an app environment that points at an
 * in-process devservice. SetUp starts the service, exports its address and a random key, and
 * installs a registrar holding the fake provider as the app's host. Tests then steer the provider
 * through the shared location object and inspect the requests the service recorded. TearDown puts
 * the former host back before the environment and the service go away.
 */
#pragma once

#include <QRandomGenerator>
#include <QString>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>

#include "app/utils/app_state.h"
#include "app/utils/shared_outcome.h"
#include "devservice/map_places.h"
#include "engine/plugin_registrar.h"
#include "engine/services/location_service.h"
#include "tests/support/devservice_fixture.h"
#include "tests/support/scoped_env.h"

namespace location_places {

// A position provider that answers what the test says, fails, or never answers at all.
class FakeLocationService : public LocationService {
public:
    enum class Mode { answer, fail, never };

    // Completes the gate so that calls left waiting in never mode can finish and are not suspended
    // for good.
    ~FakeLocationService() override { m_never.complete(); }

    bool serviceEnabled() const override { return enabled; }
    QCoro::Task<std::optional<Position>> currentPosition(int timeoutMs) override
    {
        // Counted before the mode is looked at, so calls that fail or never answer are included.
        ++asked;
        lastTimeoutMs = timeoutMs;
        if (mode == Mode::fail)
            throw std::runtime_error("position provider failed");
        if (mode == Mode::never) {
            // The copy lives in the coroutine frame and shares the outcome's state. After the wait
            // no member is touched, because the resumption may come from the destructor.
            const SharedOutcome<void> gate = m_never;
            co_await gate;
            co_return std::nullopt;
        }
        co_return answer;
    }

    bool enabled = true;
    Mode mode = Mode::answer;
    std::optional<Position> answer;
    int asked = 0;
    int lastTimeoutMs = 0;

    static Position at(double latitude, double longitude)
    {
        Position p;
        p.latitude = latitude;
        p.longitude = longitude;
        return p;
    }

private:
    SharedOutcome<void> m_never;
};

// An in-process devservice that serves the nearby search, the map web host and a fresh key of its own
// pointed at it, and the fake provider where the app looks platform services up.
class PlacesFixture : public DevServiceFixture {
protected:
    void SetUp() override
    {
        DevServiceFixture::SetUp();
        QString hex;
        // Four 32-bit numbers, each padded to 8 hex digits, make a key of 32 characters.
        for (int i = 0; i < 4; ++i)
            hex += QStringLiteral("%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        key = hex.toLower();
        m_host = std::make_unique<ScopedEnv>("TELVI_MAP_WEB_HOST", dev().baseUrl().toUtf8());
        m_key = std::make_unique<ScopedEnv>("TELVI_MAP_WEB_KEY", key.toUtf8());
        m_tiles = std::make_unique<ScopedEnv>("TELVI_MAP_TILE_HOST", dev().baseUrl().toUtf8());
        location->answer = FakeLocationService::at(39.9, 116.4);
        registrar.registerService<LocationService>(location);
        // Must be read before setHost() replaces it, or TearDown would have nothing to restore.
        m_previousRegistrar = app_state::pluginRegistrar();
        m_previousMessenger = app_state::binaryMessenger();
        app_state::setHost(m_previousMessenger, &registrar);
    }
    void TearDown() override
    {
        // The registrar is a member of this fixture, so the app must stop pointing at it before
        // the fixture is destroyed.
        app_state::setHost(m_previousMessenger, m_previousRegistrar);
        m_tiles.reset();
        m_key.reset();
        m_host.reset();
        DevServiceFixture::TearDown();
    }

    int nearbyRequests() { return int(dev().requestsFor(QString::fromLatin1(MapPlaces::kPath)).size()); }
    // Dereferences the result directly, so call it only after at least one nearby request.
    DevService::Request lastNearby() { return *dev().lastRequest(QString::fromLatin1(MapPlaces::kPath)); }

    QString key;
    PluginRegistrar registrar;
    std::shared_ptr<FakeLocationService> location = std::make_shared<FakeLocationService>();

private:
    std::unique_ptr<ScopedEnv> m_host;
    std::unique_ptr<ScopedEnv> m_key;
    std::unique_ptr<ScopedEnv> m_tiles;
    PluginRegistrar *m_previousRegistrar = nullptr;
    BinaryMessenger *m_previousMessenger = nullptr;
};

} // namespace location_places
