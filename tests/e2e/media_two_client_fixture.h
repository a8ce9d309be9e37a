#pragma once

// Clients of the devservice with its media server running for the test. The server stops only after the
// drivers have ended, so no client is left talking to a server that went away under it.
#include "devservice/media/media_room_server.h"
#include "tests/e2e/two_client_fixture.h"

namespace two_client {

class MediaTwoClientTest : public TwoClientTest {
protected:
    void SetUp() override
    {
        TwoClientTest::SetUp();
        MediaRoomServer::of(dev());
    }
    void TearDown() override
    {
        TwoClientTest::TearDown(); // the drivers end first
        MediaRoomServer::of(dev()).stop();
    }
};

} // namespace two_client
