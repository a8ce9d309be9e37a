#pragma once

// Clients of the devservice with its media server running for the test. The server stops only after the
// drivers have ended, so no client is left talking to a server that went away under it.
#include <QStringList>

#include <functional>
#include <string>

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

    // Waits (up to 20 s: the media server's speaker reports come every 500 ms) for a meeting state of `c` in
    // which `holds` is true, and answers it; the last one seen, with a test failure naming `what`, when none
    // came.
    Json meetingWhen(E2eClient &c, const std::function<bool(const Json &)> &holds, const char *what)
    {
        return partWhen(c, "meeting", holds, what);
    }
    // The same for the driver's media state.
    Json mediaWhen(E2eClient &c, const std::function<bool(const Json &)> &holds, const char *what)
    {
        return partWhen(c, "media", holds, what);
    }

    // How each participant went from the media room `room`, in order: "identity:how, …" (the media server's
    // departures: "left", "room closed by the server", "lost its signal link", …).
    std::string departuresFrom(const std::string &room)
    {
        QStringList went;
        for (const MediaRoomServer::Departure &d : MediaRoomServer::of(dev()).departures()) {
            if (d.room == QString::fromStdString(room))
                went << d.identity + QLatin1Char(':') + d.how;
        }
        return went.join(QLatin1String(", ")).toStdString();
    }

private:
    Json partWhen(E2eClient &c, const char *part, const std::function<bool(const Json &)> &holds, const char *what)
    {
        bool met = false;
        const Json s = c.stateWhen([&](const Json &state) { return holds(state.value(part, Json::object())); },
                                   QString(), 20000, &met);
        EXPECT_TRUE(met) << what << "; last " << part << " state: " << s.value(part, Json::object()).dump();
        return s.value(part, Json::object());
    }
};

} // namespace two_client
