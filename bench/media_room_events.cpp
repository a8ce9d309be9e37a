// Data packets from the media client, as a meeting room's chat and a live room's likes and gifts bring them:
// 10,000 captured data-packet events go the adapter's whole way (copied on a thread of their own as the
// binary's callback does, handed to the UI thread, decoded, matched to the room, delivered to a
// dataReceived slot), against decoding the same bytes alone. Prints both times and their ratio.
#include <cstdio>

#ifdef TELVI_NO_MEDIA_FFI

int main()
{
    std::puts("media_room_events: built without the media client (-DTELVI_MEDIA_FFI=OFF)");
    return 0;
}

#else

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>

#include <qcoro/qcorotask.h>

#include <optional>
#include <thread>
#include <vector>

#include "plugins/media_ffi/ffi_client.h"
#include "plugins/media_ffi/ffi_media_room.h"
#include "tests/support/ffi_event_builder.h"

namespace {

constexpr int kEvents = 10000;
constexpr quint64 kRoomHandle = 700001;

bool runUntil(const std::function<bool()> &done, int boundMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < boundMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return done();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QString error;
    FfiClient *client = FfiClient::load(QStringLiteral(MEDIA_FFI_DATA_DIR), &error);
    if (!client) {
        std::fprintf(stderr, "media_room_events: %s\n", qPrintable(error));
        return 1;
    }
    // A media server that takes the connection and never answers: the join's answer is the captured one.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    FfiMediaRoom room(client, {});
    room.setDisconnectWaitMs(20);
    bool joined = false;
    auto joining =
        ffi_events::joinAndMark(&room, QStringLiteral("ws://127.0.0.1:%1/livekit").arg(server.serverPort()),
                                QStringLiteral("token"), &joined);
    client->deliver(ffi_events::bytesOf(ffi_events::joinAnswer(client->lastAsyncId(), kRoomHandle)));
    if (!runUntil([&] { return joined; }, 5000)) {
        std::fprintf(stderr, "media_room_events: the room did not join\n");
        return 1;
    }

    const QByteArray payload(R"({"msgType":1,"content":"大家好","userId":"20001","nickName":"林晓雨"})");
    std::vector<std::string> captured;
    captured.reserve(kEvents);
    for (int i = 0; i < kEvents; ++i)
        captured.push_back(ffi_events::dataPacket(kRoomHandle, 800000 + i, "20001", "chat", payload, false)
                               .SerializePartialAsString());

    // Decoding alone.
    QElapsedTimer clock;
    clock.start();
    std::size_t decodedBytes = 0;
    for (const std::string &bytes : captured) {
        livekit::proto::FfiEvent event;
        event.ParseFromArray(bytes.data(), int(bytes.size()));
        decodedBytes += event.room_event().data_packet_received().user().data().data().data_len();
    }
    const qint64 parseNs = clock.nsecsElapsed();

    // The adapter's whole way.
    int received = 0;
    QObject::connect(&room, &MediaRoom::dataReceived, &room, [&](const MediaRoom::DataPacket &packet) {
        if (packet.payload.size() == payload.size())
            ++received;
    });
    clock.restart();
    std::thread binaryThread([&] {
        for (const std::string &bytes : captured)
            FfiClient::receive(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
    });
    const bool all = runUntil([&] { return received == kEvents; }, 60000);
    const qint64 adapterNs = clock.nsecsElapsed();
    binaryThread.join();
    if (!all || decodedBytes != std::size_t(kEvents) * std::size_t(payload.size())) {
        std::fprintf(stderr, "media_room_events: %d of %d packets arrived\n", received, kEvents);
        return 1;
    }
    std::printf("%d data packets: decode alone %.2f ms (%.2f us each); adapter to the slot %.2f ms (%.2f us "
                "each); ratio %.1f\n",
                kEvents, parseNs / 1e6, parseNs / 1e3 / kEvents, adapterNs / 1e6, adapterNs / 1e3 / kEvents,
                double(adapterNs) / double(parseNs));
    bool left = false;
    auto leaving = ffi_events::leaveAndMark(&room, &left);
    runUntil([&] { return left; }, 5000);
    return 0;
}

#endif
