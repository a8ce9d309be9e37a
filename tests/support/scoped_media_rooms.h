#pragma once

#include <memory>

#include "app/utils/app_state.h"
#include "engine/plugin_registrar.h"
#include "engine/services/media_room_service.h"
#include "tests/support/fake_media_room_hub.h"

// Calls only start where a media backend can run; for one test the fake hub is that backend. It goes into
// the registrar the app looks services up in (one of its own when the test has none) and the earlier state
// comes back afterwards.
class ScopedFakeMediaRooms {
public:
    ScopedFakeMediaRooms()
        : m_previousRegistrar(app_state::pluginRegistrar()), m_previousMessenger(app_state::binaryMessenger())
    {
        if (m_previousRegistrar) {
            m_previousService = m_previousRegistrar->service<MediaRoomService>();
            m_previousRegistrar->registerService<MediaRoomService>(hub);
        } else {
            m_own.registerService<MediaRoomService>(hub);
            app_state::setHost(m_previousMessenger, &m_own);
        }
    }
    ~ScopedFakeMediaRooms()
    {
        if (!m_previousRegistrar) {
            app_state::setHost(m_previousMessenger, nullptr);
            return;
        }
        if (m_previousService)
            m_previousRegistrar->registerService<MediaRoomService>(m_previousService);
        else
            m_previousRegistrar->unregisterService<MediaRoomService>();
    }
    ScopedFakeMediaRooms(const ScopedFakeMediaRooms &) = delete;
    ScopedFakeMediaRooms &operator=(const ScopedFakeMediaRooms &) = delete;

    std::shared_ptr<FakeMediaRoomHub> hub = std::make_shared<FakeMediaRoomHub>();

private:
    PluginRegistrar *m_previousRegistrar;
    BinaryMessenger *m_previousMessenger;
    std::shared_ptr<MediaRoomService> m_previousService;
    PluginRegistrar m_own;
};
