#include <gtest/gtest.h>

#ifndef TELVI_NO_MEDIA_FFI

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <thread>
#include <utility>

#include "ffi.pb.h"
#include "plugins/media_ffi/ffi_client.h"
#include "plugins/media_ffi/ffi_media_room.h"
#include "tests/support/ffi_event_builder.h"
#include "tests/support/ffi_request_builder.h"
#include "tests/support/foundations_task_runner.h"
#include "tests/support/media_audio_fakes.h"
#include "tests/support/media_room_recorder.h"
#include "tests/support/refused_port.h"
#include "tests/support/scripted_tcp_server.h"

// The adapter against the real media client binary, with the media server played by a scripted loopback
// server that refuses the join in the ways a server does.
namespace ffi_media_room_test {

constexpr char kToken[] = "tok-7f3a9c51-secret";
// Sound that goes through the binary's own threads at its real pace: on a machine loaded with parallel test
// runs two seconds of it have taken up to twenty.
constexpr int kLoadedMachineBoundMs = 40000;

QStringList g_logLines;
void captureLog(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_logLines.append(message);
}

QByteArray answer(const char *status, const QByteArray &body)
{
    return QByteArray("HTTP/1.1 ") + status +
           "\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

struct JoinCase {
    const char *name;
    // Scripts the server; an empty port means a refused one.
    std::function<void(ScriptedTcpServer &)> script;
    const char *expectedType;
    const char *expectedText;  // part of the error's message
    QStringList expectedPaths; // the request paths, in order; not checked when empty
};

const JoinCase kJoinCases[] = {
    {"refused port", nullptr, "transport", "Connection refused", {}},
    {"401 everywhere",
     [](ScriptedTcpServer &server) {
         server.script(ScriptedTcpServer::Action::sendRaw, answer("401 Unauthorized", "invalid token"));
     },
     "unauthorized",
     "invalid token",
     {}},
    // The room asks for the classic two connections: the single-connection path is never tried.
    {"401 on the classic path, then the reason",
     [](ScriptedTcpServer &server) {
         server.scriptFor("/rtc/v1", ScriptedTcpServer::Action::sendRaw,
                          answer("404 Not Found", "not found"));
         server.script(ScriptedTcpServer::Action::sendRaw, answer("401 Unauthorized", "invalid token"));
     },
     "unauthorized",
     "invalid token",
     {"/livekit/rtc", "/livekit/rtc/validate"}},
};

QString pathOf(const QByteArray &head)
{
    const QList<QByteArray> parts = head.left(head.indexOf("\r\n")).split(' ');
    return parts.size() > 1 ? QString::fromLatin1(parts[1].left(
                                  parts[1].indexOf('?') < 0 ? parts[1].size() : parts[1].indexOf('?')))
                            : QString();
}

class FfiMediaRoomTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        client = FfiClient::load(QStringLiteral(MEDIA_FFI_DATA_DIR), &error);
        ASSERT_NE(client, nullptr) << error.toStdString();
        g_logLines.clear();
        m_previous = qInstallMessageHandler(captureLog);
    }
    void TearDown() override { qInstallMessageHandler(m_previous); }

    FfiClient *client = nullptr;

private:
    QtMessageHandler m_previous = nullptr;
};

TEST_F(FfiMediaRoomTest, AFailedJoinGivesItsTypeLeaksNothingAndNeverShowsTheToken)
{
    for (const JoinCase &row : kJoinCases) {
        SCOPED_TRACE(row.name);
        RefusedPort refused;
        ScriptedTcpServer server;
        QString url;
        if (row.script) {
            ASSERT_NE(server.start(), 0);
            row.script(server);
            url = QStringLiteral("ws://127.0.0.1:%1/livekit").arg(server.port());
        } else {
            ASSERT_NE(refused.port(), 0);
            url = QStringLiteral("ws://127.0.0.1:%1/livekit").arg(refused.port());
        }
        // The room's own time-out is not what is tested: wide enough that a loaded machine's slow retries
        // of the refused port end with the refusal.
        MediaRoom::RoomOptions options;
        options.connectTimeoutMs = test_wait::kHeavyWorkBoundMs;
        FfiMediaRoom room(client, options);
        QString type, message;
        try {
            foundations_test::run(room.connect(url, QString::fromLatin1(kToken)),
                                  test_wait::kHeavyWorkBoundMs + 10000);
        } catch (const MediaRoomError &error) {
            type = error.typeName();
            message = error.message();
        }
        EXPECT_EQ(type, QString::fromLatin1(row.expectedType)) << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromLatin1(row.expectedText))) << message.toStdString();
        // A refused port ends the join with the refusal itself, not with the room's connect time-out (whose
        // failure is another type and says "no answer"): checked by the type and text above, not by a clock,
        // which a loaded machine stretches.
        EXPECT_FALSE(message.contains(QStringLiteral("no answer"))) << message.toStdString();
        if (!row.expectedPaths.isEmpty()) {
            QStringList paths;
            for (const QByteArray &head : server.requestHeads())
                paths.append(pathOf(head));
            EXPECT_EQ(paths, row.expectedPaths);
        }
        for (const QByteArray &head : server.requestHeads()) {
            EXPECT_TRUE(head.toLower().contains(QByteArray("authorization: bearer ") + kToken))
                << head.constData();
            EXPECT_FALSE(head.left(head.indexOf("\r\n")).contains(kToken)) << head.constData();
        }
        EXPECT_FALSE(message.contains(QString::fromLatin1(kToken)));

        foundations_test::run(room.disconnect());
        foundations_test::run(room.disconnect());
        MediaRoomRecorder recorder(room);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_TRUE(recorder.lines().isEmpty()) << recorder.lines().join(u'|').toStdString();
        EXPECT_EQ(room.state(), MediaRoom::State::disconnected);
        EXPECT_EQ(client->openHandles(), 0);
    }
    // The client's warnings about the failed joins reached the debug log, cut.
    EXPECT_FALSE(g_logLines.filter(QStringLiteral("media client:")).isEmpty());
    for (const QString &line : std::as_const(g_logLines))
        EXPECT_FALSE(line.contains(QString::fromLatin1(kToken))) << line.toStdString();
}

using ffi_events::setParticipant;
using ffi_events::setPublication;

// The room's reading of the client's events, fed with events as the binary sends them: the join's answer
// (with made-up handles) while the real join waits on a server that never answers, then room events.
class FfiRoomEventsTest : public FfiMediaRoomTest {
protected:
    static constexpr quint64 kRoomHandle = 900001;

    void join(FfiMediaRoom &room)
    {
        if (server.port() == 0) {
            ASSERT_NE(server.start(), 0);
        }
        server.script(ScriptedTcpServer::Action::hold);
        room.setDisconnectWaitMs(20);
        bool joined = false;
        auto joining =
            ffi_events::joinAndMark(&room, QStringLiteral("ws://127.0.0.1:%1/livekit").arg(server.port()),
                                    QString::fromLatin1(kToken), &joined);
        ASSERT_EQ(room.state(), MediaRoom::State::connecting);
        livekit::proto::FfiEvent answer = ffi_events::joinAnswer(client->lastAsyncId(), kRoomHandle);
        auto *present = answer.mutable_connect()->mutable_result()->add_participants();
        setParticipant(present->mutable_participant(), 900003, "alice", "Alice");
        auto *publication = present->add_publications();
        publication->mutable_handle()->set_id(900004);
        setPublication(publication->mutable_info(), "TR_a", livekit::proto::KIND_AUDIO,
                       livekit::proto::SOURCE_MICROPHONE);
        client->deliver(ffi_events::bytesOf(answer));
        ASSERT_TRUE(test_wait::until([&] { return joined; }));
        m_task.emplace(std::move(joining));
    }
    // Turns the microphone on and answers its publish as the client does, with publication `handle` (the
    // test's answerer takes the publish request).
    void enableMicrophone(FfiMediaRoom &room, quint64 handle)
    {
        auto enabling = room.setMicrophoneEnabled(true);
        livekit::proto::FfiEvent published;
        published.mutable_publish_track()->set_async_id(client->lastAsyncId());
        published.mutable_publish_track()->mutable_publication()->mutable_handle()->set_id(handle);
        published.mutable_publish_track()->mutable_publication()->mutable_info()->set_sid("TR_mic");
        client->deliver(ffi_events::bytesOf(published));
        ASSERT_EQ(mediaRoomErrorType(std::move(enabling)), QStringLiteral("none"));
    }
    void send(const std::function<void(livekit::proto::RoomEvent &)> &fill)
    {
        livekit::proto::FfiEvent event;
        event.mutable_room_event()->set_room_handle(kRoomHandle);
        fill(*event.mutable_room_event());
        client->deliver(ffi_events::bytesOf(event));
    }

    ScriptedTcpServer server;

private:
    std::optional<QCoro::Task<void>> m_task;
};

TEST_F(FfiRoomEventsTest, TheClientsEventsBecomeTheRoomsSignals)
{
    FfiMediaRoom room(client, {});
    join(room);
    ASSERT_TRUE(room.localParticipant().has_value());
    EXPECT_EQ(room.localParticipant()->identity, QStringLiteral("me"));
    EXPECT_EQ(room.remoteParticipants(), QList<MediaRoom::Participant>({{"alice", "Alice", "PA_alice"}}));
    EXPECT_EQ(room.publications(QStringLiteral("alice")).size(), 1);
    EXPECT_EQ(client->openHandles(), 4);
    QCoreApplication::processEvents();

    MediaRoomRecorder recorder(room);
    const QByteArray payload("openCamera");
    send([](auto &e) {
        setParticipant(e.mutable_participant_connected()->mutable_info(), 900005, "bob", "Bob");
    });
    send([](auto &e) {
        e.mutable_track_published()->set_participant_identity("bob");
        e.mutable_track_published()->mutable_publication()->mutable_handle()->set_id(900006);
        setPublication(e.mutable_track_published()->mutable_publication()->mutable_info(), "TR_b",
                       livekit::proto::KIND_VIDEO, livekit::proto::SOURCE_CAMERA);
    });
    send([](auto &e) {
        e.mutable_track_subscribed()->set_participant_identity("bob");
        e.mutable_track_subscribed()->mutable_track()->mutable_handle()->set_id(900007);
        e.mutable_track_subscribed()->mutable_track()->mutable_info()->set_sid("TR_b");
    });
    send([](auto &e) {
        e.mutable_track_muted()->set_participant_identity("alice");
        e.mutable_track_muted()->set_track_sid("TR_a");
    });
    send([](auto &e) { e.mutable_active_speakers_changed()->add_participant_identities("alice"); });
    client->deliver(
        ffi_events::bytesOf(ffi_events::dataPacket(kRoomHandle, 900008, "bob", "chat", payload, false)));
    send([](auto &e) { e.mutable_reconnecting(); });
    send([](auto &e) { e.mutable_reconnected(); });
    send([](auto &e) {
        e.mutable_participant_disconnected()->set_participant_identity("bob");
        e.mutable_participant_disconnected()->set_disconnect_reason(livekit::proto::CLIENT_INITIATED);
    });
    // Another room's event is not this room's.
    livekit::proto::FfiEvent other;
    other.mutable_room_event()->set_room_handle(kRoomHandle + 100);
    other.mutable_room_event()->mutable_active_speakers_changed()->add_participant_identities("x");
    client->deliver(ffi_events::bytesOf(other));
    ASSERT_TRUE(test_wait::until([&] { return recorder.lines().size() >= 11; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(recorder.lines(), QStringList({
                                    "participantConnected bob Bob",
                                    "trackPublished bob video camera subscribed=0 muted=0",
                                    "trackSubscribed bob video camera subscribed=1 muted=0",
                                    "trackMuted alice audio microphone subscribed=0 muted=1",
                                    "activeSpeakers alice:-1",
                                    "data 'openCamera' from=bob topic=chat lossy",
                                    "state reconnecting",
                                    "reconnecting",
                                    "state connected",
                                    "reconnected",
                                    "participantDisconnected bob Bob",
                                }));
    EXPECT_EQ(client->openHandles(), 4); // bob's participant and publication went with him

    send([](auto &e) { e.mutable_disconnected()->set_reason(livekit::proto::PARTICIPANT_REMOVED); });
    ASSERT_TRUE(test_wait::until([&] { return recorder.lines().size() >= 13; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(recorder.lines().mid(11),
              QStringList({"state disconnected", "disconnected participantRemoved"}));
    EXPECT_EQ(client->openHandles(), 0);
    EXPECT_FALSE(room.localParticipant().has_value());
    foundations_test::run(room.disconnect());
}

TEST_F(FfiRoomEventsTest, DataBeforeTheJoinIsNotConnectedAndARefusedSendIsAPublishError)
{
    FfiMediaRoom room(client, {});
    const auto typeOf = [&](QByteArray payload) {
        return mediaRoomErrorType(room.publishData(std::move(payload), {true, QStringLiteral("t"), {}}));
    };
    EXPECT_EQ(typeOf("x"), QStringLiteral("notConnected"));
    join(room);
    // The binary never made the made-up participant handle of this join, so it refuses the send.
    EXPECT_EQ(typeOf("x"), QStringLiteral("publish"));
    foundations_test::run(room.disconnect());
    EXPECT_EQ(typeOf("x"), QStringLiteral("notConnected"));
}

// The media client takes every send; the sends' answers are the test's to give.
void takeSends(FfiClient *client)
{
    client->setAnswererForTest(
        [](const livekit::proto::FfiRequest &request, livekit::proto::FfiResponse *response) {
            if (!request.has_publish_data())
                return false;
            response->mutable_publish_data()->set_async_id(request.publish_data().request_async_id());
            return true;
        });
}

QByteArray sendAnswer(quint64 asyncId, const char *error = nullptr)
{
    livekit::proto::FfiEvent answer;
    answer.mutable_publish_data()->set_async_id(asyncId);
    if (error)
        answer.mutable_publish_data()->set_error(error);
    return ffi_events::bytesOf(answer);
}

// Sends under way at once are answered together and out of order: each ends with its own answer, and what
// is left queued for a send that has ended reaches nothing (the first to end is gone while the others'
// answers are still on their way).
TEST_F(FfiRoomEventsTest, OverlappingSendsEachEndWithTheirOwnAnswer)
{
    FfiMediaRoom room(client, {});
    join(room);
    takeSends(client);
    std::vector<QCoro::Task<void>> sends;
    std::vector<quint64> ids;
    for (const char *payload : {"first", "second", "third"}) {
        sends.push_back(room.publishData(QByteArray(payload), {true, QStringLiteral("t"), {}}));
        ids.push_back(client->lastAsyncId());
    }
    client->setAnswererForTest({});
    client->deliver(sendAnswer(ids[2]));
    client->deliver(sendAnswer(ids[0], "data channel closed"));
    client->deliver(sendAnswer(ids[0])); // a second answer to one send changes nothing
    client->deliver(sendAnswer(ids[1] + 1000));
    client->deliver(sendAnswer(ids[1]));
    EXPECT_EQ(mediaRoomErrorType(std::move(sends[2])), QStringLiteral("none"));
    EXPECT_EQ(mediaRoomErrorType(std::move(sends[0])), QStringLiteral("publish"));
    EXPECT_EQ(mediaRoomErrorType(std::move(sends[1])), QStringLiteral("none"));
    test_wait::drain();

    // Leaving ends a send still waiting, as a publish error.
    takeSends(client);
    auto waiting = room.publishData(QByteArray("late"), {true, QStringLiteral("t"), {}});
    client->setAnswererForTest({});
    foundations_test::run(room.disconnect());
    EXPECT_EQ(mediaRoomErrorType(std::move(waiting)), QStringLiteral("publish"));
}

// A send still in flight when its room goes ends as a publish error (its coroutine would otherwise stay
// suspended for ever, holding its frame and its callers'); the answer that comes later changes nothing.
TEST_F(FfiRoomEventsTest, ASendOfARoomThatIsGoneEndsAsAPublishError)
{
    auto room = std::make_unique<FfiMediaRoom>(client, FfiMediaRoom::RoomOptions{});
    join(*room);
    takeSends(client);
    QCoro::Task<void> waiting = room->publishData(QByteArray("x"), {true, QStringLiteral("t"), {}});
    const quint64 asyncId = client->lastAsyncId();
    client->setAnswererForTest({});
    room.reset();
    client->deliver(sendAnswer(asyncId));
    EXPECT_EQ(mediaRoomErrorType(std::move(waiting)), QStringLiteral("publish"));
}

// Devices that say whether they are running, also after they are gone.
template <typename Device> class WatchedDevice : public Device {
public:
    explicit WatchedDevice(bool *running) : m_running(running) {}
    ~WatchedDevice() override { *m_running = Device::isRunning(); }
    void stop() override
    {
        Device::stop();
        *m_running = false;
    }

private:
    bool *m_running;
};

// Microphone and camera: the client makes the source and the track, then refuses to publish for the
// made-up participant of the join; the source, the track and the device all go again.
TEST_F(FfiRoomEventsTest, ADeviceThatCannotBePublishedLeavesNothingBehind)
{
    struct DeviceCase {
        const char *name;
        MediaRoom::TrackSource source;
        QCoro::Task<void> (MediaRoom::*enable)(bool);
    };
    const DeviceCase cases[] = {
        {"microphone", MediaRoom::TrackSource::microphone, &MediaRoom::setMicrophoneEnabled},
        {"camera", MediaRoom::TrackSource::camera, &MediaRoom::setCameraEnabled},
    };
    for (const DeviceCase &row : cases) {
        SCOPED_TRACE(row.name);
        int opened = 0;
        bool running = false;
        FfiMediaRoom room(client, {},
                          {[&]() -> std::unique_ptr<AudioInput> {
                               ++opened;
                               running = true;
                               return std::make_unique<WatchedDevice<ToneAudioInput>>(&running);
                           },
                           [&](const QString &) -> std::unique_ptr<CameraInput> {
                               ++opened;
                               running = true;
                               return std::make_unique<WatchedDevice<PatternCameraInput>>(&running);
                           },
                           {},
                           {}});
        EXPECT_EQ(mediaRoomErrorType((room.*row.enable)(true)), QStringLiteral("notConnected"));
        EXPECT_EQ(opened, 0);
        join(room);
        const int joinedHandles = client->openHandles();
        EXPECT_EQ(mediaRoomErrorType((room.*row.enable)(true)), QStringLiteral("publish"));
        EXPECT_EQ(opened, 1);
        EXPECT_FALSE(running); // the device was started, and stopped again
        EXPECT_EQ(client->openHandles(), joinedHandles);
        EXPECT_EQ(room.localTrack(row.source), MediaRoom::LocalTrack{});
        EXPECT_EQ(room.localVideo(), nullptr);
        // Disabling what was never published does nothing.
        EXPECT_EQ(mediaRoomErrorType((room.*row.enable)(false)), QStringLiteral("none"));
        foundations_test::run(room.disconnect());

        FfiMediaRoom without(client, {});
        join(without);
        EXPECT_EQ(mediaRoomErrorType((without.*row.enable)(true)), QStringLiteral("device"));
        EXPECT_EQ(client->openHandles(), joinedHandles);
        foundations_test::run(without.disconnect());
        EXPECT_EQ(client->openHandles(), 0);
    }
}

// The camera published (the client's answer to the publish stands in for a media server's), then moved
// between devices: only the device feeding the source changes, never the track; a camera that is not listed
// or cannot be opened changes nothing.
TEST_F(FfiRoomEventsTest, SwitchingTheCameraKeepsItsPublishedTrack)
{
    const QList<MediaRoom::VideoInput> listed = {{QStringLiteral("cam-front"), QStringLiteral("Front")},
                                                 {QStringLiteral("cam-usb"), QStringLiteral("USB")},
                                                 {QStringLiteral("cam-broken"), QStringLiteral("Unplugged")}};
    QStringList opened;
    std::map<QString, bool> running;               // by device id, also after the device is gone
    std::map<QString, PatternCameraInput *> alive; // the room's devices, to pump pictures
    FfiMediaRoom::Devices devices;
    devices.cameras = [&] { return listed; };
    devices.camera = [&](const QString &id) -> std::unique_ptr<CameraInput> {
        opened.append(id);
        running[id] = true;
        auto made = std::make_unique<WatchedDevice<PatternCameraInput>>(&running[id]);
        if (id == QStringLiteral("cam-broken"))
            made->unplug();
        alive[id] = made.get();
        return made;
    };
    FfiMediaRoom room(client, {}, std::move(devices));
    const auto switchTo = [&](const char *id) {
        return mediaRoomErrorType(room.switchCamera(QString::fromLatin1(id)));
    };
    EXPECT_EQ(switchTo("cam-usb"), QStringLiteral("notConnected"));
    join(room);
    EXPECT_EQ(foundations_test::run(room.videoInputs()), listed);
    EXPECT_EQ(switchTo("cam-usb"), QStringLiteral("publish")) << "no camera published yet";
    EXPECT_TRUE(room.currentCameraDeviceId().isEmpty());
    EXPECT_TRUE(opened.isEmpty());

    // The binary refuses a publish for the made-up participant of this join; the media server's part is
    // played here: the publish is taken, and answered with a publication.
    client->setAnswererForTest(
        [](const livekit::proto::FfiRequest &request, livekit::proto::FfiResponse *response) {
            if (!request.has_publish_track())
                return false;
            response->mutable_publish_track()->set_async_id(request.publish_track().request_async_id());
            return true;
        });
    const int joinedHandles = client->openHandles();
    auto enabling = room.setCameraEnabled(true);
    client->setAnswererForTest({});
    livekit::proto::FfiEvent answer;
    answer.mutable_publish_track()->set_async_id(client->lastAsyncId());
    answer.mutable_publish_track()->mutable_publication()->mutable_handle()->set_id(900020);
    answer.mutable_publish_track()->mutable_publication()->mutable_info()->set_sid("TR_cam");
    client->deliver(ffi_events::bytesOf(answer));
    ASSERT_EQ(mediaRoomErrorType(std::move(enabling)), QStringLiteral("none"));
    EXPECT_EQ(opened, QStringList({"cam-front"})) << "the first listed camera";
    EXPECT_EQ(room.currentCameraDeviceId(), QStringLiteral("cam-front"));
    const MediaRoom::LocalTrack published{true, false, true};
    EXPECT_EQ(room.localTrack(MediaRoom::TrackSource::camera), published);
    const int publishedHandles = client->openHandles();
    EXPECT_EQ(publishedHandles, joinedHandles + 3); // the source, the track and its publication
    const auto frames = room.localVideo();
    ASSERT_NE(frames, nullptr);
    QCoreApplication::processEvents();
    MediaRoomRecorder recorder(room);

    EXPECT_EQ(switchTo("cam-usb"), QStringLiteral("none"));
    EXPECT_EQ(opened, QStringList({"cam-front", "cam-usb"}));
    EXPECT_FALSE(running[QStringLiteral("cam-front")]) << "the old camera stopped";
    EXPECT_TRUE(alive[QStringLiteral("cam-usb")]->isRunning());
    EXPECT_EQ(room.currentCameraDeviceId(), QStringLiteral("cam-usb"));
    EXPECT_EQ(room.localTrack(MediaRoom::TrackSource::camera), published);
    EXPECT_EQ(room.localVideo(), frames) << "the same pictures, so the same source and track";
    EXPECT_EQ(client->openHandles(), publishedHandles);
    EXPECT_TRUE(frames->frame().isNull());
    alive[QStringLiteral("cam-usb")]->pump();
    EXPECT_FALSE(frames->frame().isNull())
        << "the new camera feeds the pictures the published source is fed from";

    // Not listed, cannot be opened, already in use: nothing changes.
    const struct {
        const char *id;
        const char *expected;
        int opens;
    } refusals[] = {{"nope", "device", 0}, {"cam-broken", "device", 1}, {"cam-usb", "none", 0}};
    for (const auto &row : refusals) {
        SCOPED_TRACE(row.id);
        const qsizetype before = opened.size();
        EXPECT_EQ(switchTo(row.id), QString::fromLatin1(row.expected));
        EXPECT_EQ(opened.size(), before + row.opens);
        EXPECT_EQ(room.currentCameraDeviceId(), QStringLiteral("cam-usb"));
        EXPECT_TRUE(alive[QStringLiteral("cam-usb")]->isRunning());
        EXPECT_EQ(room.localTrack(MediaRoom::TrackSource::camera), published);
        EXPECT_EQ(client->openHandles(), publishedHandles);
    }
    EXPECT_FALSE(running[QStringLiteral("cam-broken")]);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(recorder.lines().isEmpty())
        << "nothing unpublished or published again: " << recorder.lines().join(u'|').toStdString();

    // Released (a call that ended while it was being published): the device stops, the track's handles go
    // and the room says it is unpublished; releasing again finds nothing.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(mediaRoomErrorType(room.releaseLocalTrack(MediaRoom::TrackSource::camera)),
                  QStringLiteral("none"));
        EXPECT_FALSE(running[QStringLiteral("cam-usb")]);
        EXPECT_EQ(room.localTrack(MediaRoom::TrackSource::camera), MediaRoom::LocalTrack{});
        EXPECT_EQ(room.localVideo(), nullptr);
        EXPECT_TRUE(room.currentCameraDeviceId().isEmpty());
        EXPECT_EQ(client->openHandles(), joinedHandles);
        QCoreApplication::processEvents();
        EXPECT_EQ(recorder.lines(),
                  QStringList{QStringLiteral("trackUnpublished me video camera subscribed=1 muted=0")});
    }

    foundations_test::run(room.disconnect());
    EXPECT_FALSE(running[QStringLiteral("cam-usb")]);
    EXPECT_TRUE(room.currentCameraDeviceId().isEmpty());
    EXPECT_EQ(client->openHandles(), 0);
}

// An audio track the client really has, made here from a native source as a remote participant's track would
// come, announced to the room as someone's subscribed audio. The source has no queue, as the room's own
// microphone source has none: a queued one runs a capture thread of the binary's that went on reading the
// queue while the source was dropped (a heap-use-after-free under AddressSanitizer). So the frames go in as
// the loudspeaker's clock asks for them (SpeakerClock's: the 10 ms frames due since the first, and 50 ms
// ahead of it, so the loudspeaker never waits for them), and never more than 20 (200 ms) in flight. The
// source stays the test's (dropSource); the track becomes the room's with the announcement.
class RemoteAudioTrack {
public:
    explicit RemoteAudioTrack(FfiClient *client) : m_client(client)
    {
        const livekit::proto::FfiRequest sourceRequest = ffi_requests::plainAudioSource();
        livekit::proto::FfiResponse sourceResponse;
        if (!client->request(sourceRequest, &sourceResponse) || !sourceResponse.has_new_audio_source())
            return;
        m_sourceHandle = sourceResponse.new_audio_source().source().handle().id();
        client->own(m_sourceHandle);
        livekit::proto::FfiRequest trackRequest;
        trackRequest.mutable_create_audio_track()->set_name("remote");
        trackRequest.mutable_create_audio_track()->set_source_handle(m_sourceHandle);
        livekit::proto::FfiResponse trackResponse;
        if (client->request(trackRequest, &trackResponse) && trackResponse.has_create_audio_track())
            m_trackHandle = trackResponse.create_audio_track().track().handle().id();
        m_listener = client->addListener([this](const livekit::proto::FfiEvent &event) {
            if (event.has_capture_audio_frame())
                m_inFlight.erase(event.capture_audio_frame().async_id());
        });
    }
    ~RemoteAudioTrack()
    {
        if (m_listener)
            m_client->removeListener(m_listener);
    }

    bool isMade() const { return m_trackHandle != 0; }
    quint64 sourceHandle() const { return m_sourceHandle; }
    void dropSource() { m_client->drop(m_sourceHandle); }

    void announce(quint64 roomHandle, const char *identity, const char *trackSid)
    {
        livekit::proto::FfiEvent event;
        event.mutable_room_event()->set_room_handle(roomHandle);
        auto *subscribed = event.mutable_room_event()->mutable_track_subscribed();
        subscribed->set_participant_identity(identity);
        subscribed->mutable_track()->mutable_handle()->set_id(m_trackHandle);
        subscribed->mutable_track()->mutable_info()->set_sid(trackSid);
        subscribed->mutable_track()->mutable_info()->set_kind(livekit::proto::KIND_AUDIO);
        m_client->deliver(ffi_events::bytesOf(event));
    }

    bool wantsMore() const
    {
        constexpr qint64 kAheadFrames = 5;
        const qint64 due = (m_clock.isValid() ? m_clock.elapsed() / 10 : 0) + kAheadFrames;
        return m_inFlight.size() < 20 && m_pushed < due;
    }
    void push(std::span<const qint16> frame)
    {
        if (!m_clock.isValid())
            m_clock.start();
        ++m_pushed;
        m_kept.emplace_back(frame.begin(),
                            frame.end()); // the client reads a frame after its request returned
        const quint64 asyncId = m_client->nextAsyncId();
        const livekit::proto::FfiRequest capture = ffi_requests::monoCapture(m_sourceHandle, asyncId, m_kept.back());
        livekit::proto::FfiResponse response;
        if (m_client->request(capture, &response))
            m_inFlight.insert(asyncId);
    }

private:
    FfiClient *m_client;
    quint64 m_sourceHandle = 0;
    quint64 m_trackHandle = 0;
    int m_listener = 0;
    std::deque<std::vector<qint16>> m_kept;
    std::set<quint64> m_inFlight;
    QElapsedTimer m_clock; // from the first frame
    qint64 m_pushed = 0;
};

// The loudspeaker's clock in these tests: it plays the 10 ms frames due since it first played, as a sound
// card takes them.
class SpeakerClock {
public:
    template <typename Speaker> void playDue(Speaker &speaker)
    {
        if (!m_clock.isValid())
            m_clock.start();
        const qint64 due = m_clock.elapsed() / 10;
        speaker.pump(int(due - m_played));
        m_played = due;
    }

private:
    QElapsedTimer m_clock;
    qint64 m_played = 0;
};

// The others' sound, the whole way through the client: a track the client really has (made here from a
// native source, as a remote participant's track would come) is announced as Alice's subscribed audio; the
// room reads it as a stream, mixes it and plays it; a tone fed into the source comes out of the loudspeaker,
// and Alice's speaking level follows it.
TEST_F(FfiRoomEventsTest, ASubscribedAudioTrackIsHeardAndGivesItsLevel)
{
    RecordingAudioOutput *speaker = nullptr; // the room's, while it has one
    FfiMediaRoom room(client, {},
                      {{},
                       {},
                       [&speaker] {
                           auto made = std::make_unique<RecordingAudioOutput>();
                           speaker = made.get();
                           return std::unique_ptr<AudioOutput>(std::move(made));
                       },
                       {}});
    SpeakerClock speakerClock;
    join(room);
    const int joinedHandles = client->openHandles();

    RemoteAudioTrack alice(client);
    ASSERT_TRUE(alice.isMade());
    alice.announce(kRoomHandle, "alice", "TR_a");
    ASSERT_TRUE(test_wait::until([&] { return speaker && speaker->isRunning(); }));
    EXPECT_EQ(client->openHandles(), joinedHandles + 3); // the source, the track and the room's stream on it

    // A 440 Hz tone of amplitude 0.5 into the source.
    ToneAudioInput tone(440, 0.5);
    tone.start({48000, 1}, [&](std::span<const qint16> frame) { alice.push(frame); });
    const auto feed = [&] {
        while (alice.wantsMore())
            tone.pump(1);
        speakerClock.playDue(*speaker);
    };
    const bool heard = test_wait::until([&] {
        feed();
        return speaker->levelOfLast(50) > 0.2;
    });
    EXPECT_TRUE(heard) << "level " << speaker->levelOfLast(50);
    // The level a speaker report carries is the mix's view of Alice's last 300 ms.
    MediaRoomRecorder recorder(room);
    send([](auto &e) { e.mutable_active_speakers_changed()->add_participant_identities("alice"); });
    ASSERT_TRUE(test_wait::until([&] { return !recorder.lines().isEmpty(); }));
    const QString line = recorder.lines().first();
    const double level = line.section(u':', 1).toDouble();
    EXPECT_GT(level, 0.2) << line.toStdString();
    EXPECT_LT(level, 0.5) << line.toStdString();

    // Playback off for Alice: still read, no longer heard.
    room.setAudioPlayback(QStringLiteral("alice"), false);
    const qsizetype before = speaker->samples().size();
    ASSERT_TRUE(test_wait::until([&] {
        feed();
        return speaker->samples().size() > before + 4800;
    }));
    EXPECT_LT(speaker->levelOfLast(20), 0.01);

    tone.stop();
    foundations_test::run(room.disconnect());
    EXPECT_EQ(client->openHandles(), 1); // only this test's source is left
    alice.dropSource();
    EXPECT_EQ(client->openHandles(), 0);
}

// A microphone that hears what the test hands it, and a loudspeaker that hands on what it plays: together the
// sound of a room played aloud and heard back.
class HearingMicrophone : public AudioInput {
public:
    bool start(const MediaAudioFormat &, FrameHandler onFrame) override
    {
        m_onFrame = std::move(onFrame);
        return true;
    }
    void stop() override { m_onFrame = nullptr; }
    void hear(std::span<const qint16> frame)
    {
        if (m_onFrame)
            m_onFrame(frame);
    }

private:
    FrameHandler m_onFrame;
};

class PassingSpeaker : public AudioOutput {
public:
    explicit PassingSpeaker(std::function<void(std::span<const qint16>)> onPlayed)
        : m_onPlayed(std::move(onPlayed))
    {
    }
    bool start(const MediaAudioFormat &format, FrameSource next) override
    {
        m_frame.assign(std::size_t(format.samplesPer10Ms()), 0);
        m_next = std::move(next);
        return true;
    }
    void stop() override { m_next = nullptr; }
    void pump(int frames)
    {
        for (int i = 0; i < frames && m_next; ++i) {
            std::fill(m_frame.begin(), m_frame.end(), qint16(0));
            m_next(m_frame);
            m_onPlayed(m_frame);
        }
    }

private:
    std::function<void(std::span<const qint16>)> m_onPlayed;
    FrameSource m_next;
    std::vector<qint16> m_frame;
};

// This client's microphone hears at once what its loudspeaker plays (Alice's noise): with echo cancellation
// on, what the room sends of it has the played sound taken out; with no processing it goes as heard. The
// frames sent are read from the requests to the client (the publish is answered as a media server would).
TEST_F(FfiRoomEventsTest, TheMicrophoneSendsWhatIsHeardWithThePlayedSoundTakenOut)
{
    struct EchoCase {
        const char *name;
        bool echoCancellation;
        double minRatio; // of the last second's level sent to heard
        double maxRatio;
    };
    const EchoCase cases[] = {{"echo cancellation", true, 0, 0.1}, {"no processing", false, 0.99, 1.01}};
    for (const EchoCase &row : cases) {
        SCOPED_TRACE(row.name);
        MediaRoom::RoomOptions options;
        options.audioCapture = {};
        options.audioCapture.echoCancellation = row.echoCancellation;
        options.audioCapture.noiseSuppression = false;
        options.audioCapture.autoGainControl = false;
        options.audioCapture.highPassFilter = false;
        HearingMicrophone *microphone = nullptr;
        PassingSpeaker *speaker = nullptr;
        std::vector<std::vector<qint16>> heard;
        std::vector<qint16> sent; // every sample handed to the client, in order
        FfiMediaRoom::Devices devices;
        devices.microphone = [&] {
            auto made = std::make_unique<HearingMicrophone>();
            microphone = made.get();
            return made;
        };
        devices.speaker = [&] {
            auto made = std::make_unique<PassingSpeaker>([&](std::span<const qint16> frame) {
                heard.emplace_back(frame.begin(), frame.end());
                microphone->hear(frame);
            });
            speaker = made.get();
            return made;
        };
        FfiMediaRoom room(client, options, std::move(devices));
        // Every frame heard is compared with what was sent of it: none may be dropped on a busy machine.
        room.setCaptureBacklogMs(10'000);
        join(room);
        const int joinedHandles = client->openHandles();
        RemoteAudioTrack alice(client);
        ASSERT_TRUE(alice.isMade());
        // The microphone's requests are taken here, as a client that is never late would (a real one on a
        // busy machine answers late and the oldest frames drop by design; that is not what this measures).
        std::vector<quint64> taken; // requests answered, their completion not yet delivered
        client->setAnswererForTest(
            [&](const livekit::proto::FfiRequest &request, livekit::proto::FfiResponse *response) {
                if (request.has_capture_audio_frame() &&
                    request.capture_audio_frame().source_handle() != alice.sourceHandle()) {
                    const auto &capture = request.capture_audio_frame();
                    const auto &buffer = capture.buffer();
                    const auto *samples = reinterpret_cast<const qint16 *>(quintptr(buffer.data_ptr()));
                    sent.insert(sent.end(), samples,
                                samples + buffer.samples_per_channel() * buffer.num_channels());
                    response->mutable_capture_audio_frame()->set_async_id(capture.request_async_id());
                    taken.push_back(capture.request_async_id());
                    return true;
                }
                if (!request.has_publish_track())
                    return false;
                response->mutable_publish_track()->set_async_id(request.publish_track().request_async_id());
                return true;
            });
        ASSERT_NO_FATAL_FAILURE(enableMicrophone(room, 900030));
        // The processing's handle, with the microphone's source, track and publication.
        EXPECT_EQ(client->openHandles(), joinedHandles + 1 + 3 + (row.echoCancellation ? 1 : 0));

        alice.announce(kRoomHandle, "alice", "TR_a");
        NoiseFrames noise({48000, 1}, 0.3);
        constexpr qsizetype kPlayableFrom = 48 * (RemoteAudioMixer::kStartMs + 10); // samples at 48 kHz
        // Two seconds of Alice played (the client streams her at her pace, the loudspeaker takes what has come
        // of her), heard and sent; the last one is measured, after the canceller learnt.
        std::vector<std::size_t> loud; // the frames that were not silence
        const bool played = test_wait::until([&] {
            // Each answer delivered sends the next waiting frame at once, which is taken again: all that
            // waits goes in one turn, so that the microphone keeps up with a loudspeaker that plays several
            // frames a turn when the turns come late.
            while (!taken.empty()) {
                for (const quint64 asyncId : std::exchange(taken, {})) {
                    livekit::proto::FfiEvent done;
                    done.mutable_capture_audio_frame()->set_async_id(asyncId);
                    client->deliver(ffi_events::bytesOf(done));
                }
            }
            while (alice.wantsMore())
                alice.push(noise.next());
            // The loudspeaker plays what has come of Alice and no more, so the canceller hears her without
            // breaks: on a loaded machine her stream comes late and in bursts, and a loudspeaker that plays
            // silence between the bursts has the canceller decide that nothing played comes back.
            // Each frame played while more than the mixer's start amount waits takes 10 ms of her queue.
            while (speaker && room.playbackQueued(QStringLiteral("alice")) >= kPlayableFrom)
                speaker->pump(1);
            for (std::size_t i = loud.empty() ? 0 : loud.back() + 1; i < heard.size(); ++i) {
                if (media_audio::level(heard[i]) > 0.01)
                    loud.push_back(i);
            }
            // Enough of it loud, and most of that already handed to the client: the microphone's requests
            // trail what the loudspeaker played by a few frames, more on a busy machine.
            const std::size_t frameSize = heard.empty() ? 0 : heard.front().size();
            const auto sentLoud = std::count_if(loud.cbegin(), loud.cend(), [&](std::size_t i) {
                return (i + 1) * frameSize <= sent.size();
            });
            return loud.size() >= 200 && sentLoud >= 150;
        }, kLoadedMachineBoundMs);
        client->setAnswererForTest({});
        ASSERT_TRUE(played) << loud.size() << " frames of Alice played";
        // Every frame heard is sent, in order, but for the last few still waiting for their turn.
        EXPECT_EQ(room.captureFramesDropped(), 0);
        const std::size_t frameSize = heard.front().size();
        ASSERT_LE(sent.size(), heard.size() * frameSize);
        ASSERT_GE(sent.size() + 10'000 * 48, heard.size() * frameSize);
        while (!loud.empty() && (loud.back() + 1) * frameSize > sent.size())
            loud.pop_back();
        ASSERT_GE(loud.size(), 100u);
        std::vector<qint16> lastHeard, lastSent;
        for (auto it = loud.end() - 100; it != loud.end(); ++it) {
            lastHeard.insert(lastHeard.end(), heard[*it].begin(), heard[*it].end());
            lastSent.insert(lastSent.end(), sent.begin() + std::ptrdiff_t(*it * frameSize),
                            sent.begin() + std::ptrdiff_t((*it + 1) * frameSize));
        }
        const double ratio = media_audio::level(lastSent) / media_audio::level(lastHeard);
        EXPECT_GE(ratio, row.minRatio);
        EXPECT_LE(ratio, row.maxRatio);

        foundations_test::run(room.disconnect());
        EXPECT_EQ(client->openHandles(), 1); // only this test's source is left
        alice.dropSource();
    }
    EXPECT_EQ(client->openHandles(), 0);
}

// A joined room whose microphone is heard here and whose frames go to an answerer that keeps each request
// (the test answers them). Each frame is a constant (its number), so the requests show the order.
class FfiCaptureTest : public FfiRoomEventsTest {
protected:
    struct Request {
        quint64 asyncId;
        std::vector<qint16> samples;
    };

    static MediaRoom::RoomOptions unprocessed()
    {
        MediaRoom::RoomOptions options;
        options.audioCapture = {};
        options.audioCapture.echoCancellation = false;
        options.audioCapture.noiseSuppression = false;
        options.audioCapture.autoGainControl = false;
        options.audioCapture.highPassFilter = false;
        return options;
    }
    FfiMediaRoom::Devices heard()
    {
        FfiMediaRoom::Devices devices;
        devices.microphone = [this] {
            auto made = std::make_unique<HearingMicrophone>();
            microphone = made.get();
            return made;
        };
        return devices;
    }
    // Joins, takes the capture requests here and publishes the microphone.
    void publish(FfiMediaRoom &room)
    {
        join(room);
        client->setAnswererForTest([this](const livekit::proto::FfiRequest &request,
                                          livekit::proto::FfiResponse *response) {
            if (request.has_capture_audio_frame()) {
                const auto &capture = request.capture_audio_frame();
                const auto *samples = reinterpret_cast<const qint16 *>(quintptr(capture.buffer().data_ptr()));
                requests.push_back({capture.request_async_id(),
                                    {samples, samples + capture.buffer().samples_per_channel()}});
                response->mutable_capture_audio_frame()->set_async_id(capture.request_async_id());
                return true; // held here: the client never sees it
            }
            if (!request.has_publish_track())
                return false;
            response->mutable_publish_track()->set_async_id(request.publish_track().request_async_id());
            return true;
        });
        enableMicrophone(room, 900031);
    }
    void TearDown() override
    {
        client->setAnswererForTest({});
        FfiRoomEventsTest::TearDown();
    }
    void speak(int frames)
    {
        for (int i = 0; i < frames; ++i) {
            const std::vector<qint16> frame(480, m_next++);
            microphone->hear(frame);
        }
    }
    // The client's answer to request `index` (taken, or refused with `error`), as its bytes.
    QByteArray answerOf(std::size_t index, const char *error = nullptr) const
    {
        livekit::proto::FfiEvent done;
        done.mutable_capture_audio_frame()->set_async_id(requests.at(index).asyncId);
        if (error)
            done.mutable_capture_audio_frame()->set_error(error);
        return ffi_events::bytesOf(done);
    }
    // The frame numbers a request carries, one per 10 ms.
    static std::vector<qint16> framesOf(const Request &r)
    {
        std::vector<qint16> numbers;
        for (std::size_t i = 0; i < r.samples.size(); i += 480)
            numbers.push_back(r.samples[i]);
        return numbers;
    }

    std::vector<Request> requests;
    HearingMicrophone *microphone = nullptr;

private:
    qint16 m_next = 1;
};

// The microphone's hand-over to the client, with its answers given here: one request at a time, each of one
// 10 ms frame (the client's source without a queue refuses more), in order; what waits beyond the backlog
// drops the oldest frames (a long stall costs a cut, not a lasting delay); a muted microphone sends silence
// of the same length.
TEST_F(FfiCaptureTest, TheMicrophoneGoesToTheClientInOrderOneFrameAtATime)
{
    FfiMediaRoom room(client, unprocessed(), heard());
    ASSERT_NO_FATAL_FAILURE(publish(room));

    // The client answers request `index`, taken or refused with `error`.
    const auto taken = [&](std::size_t index, const char *error = nullptr) {
        client->deliver(answerOf(index, error));
        QCoreApplication::processEvents();
    };
    // Answers every request as it comes until `count` were made; the frame numbers of the requests from
    // `first` on.
    const auto takeUntil = [&](std::size_t first, std::size_t count) {
        while (requests.size() < count) {
            const std::size_t before = requests.size();
            taken(before - 1);
            if (!test_wait::until([&] { return requests.size() > before; }))
                break;
        }
        std::vector<qint16> numbers;
        for (std::size_t i = first; i < requests.size(); ++i) {
            EXPECT_EQ(requests[i].samples.size(), 480u) << "request " << i;
            for (const qint16 n : framesOf(requests[i]))
                numbers.push_back(n);
        }
        return numbers;
    };

    speak(1);
    ASSERT_EQ(requests.size(), 1u) << "the first frame goes at once";
    EXPECT_EQ(framesOf(requests[0]), (std::vector<qint16>{1}));
    speak(2);
    EXPECT_EQ(requests.size(), 1u) << "one request at a time";
    EXPECT_EQ(takeUntil(1, 3), (std::vector<qint16>{2, 3}));

    // Fourteen frames while the client holds the last request: only the newest ten (100 ms) wait, and go one
    // by one as the client answers.
    speak(14);
    EXPECT_EQ(room.captureFramesDropped(), 4);
    EXPECT_EQ(takeUntil(3, 13), (std::vector<qint16>{8, 9, 10, 11, 12, 13, 14, 15, 16, 17}));
    EXPECT_EQ(room.captureFramesSent(), 12);

    // A refused frame counts as dropped; the next one goes all the same.
    speak(1);
    taken(12, "refused");
    EXPECT_EQ(room.captureFramesDropped(), 5);
    taken(12, "refused"); // answered twice: counted once
    EXPECT_EQ(room.captureFramesDropped(), 5);
    ASSERT_TRUE(test_wait::until([&] { return requests.size() == 14; }));
    EXPECT_EQ(framesOf(requests[13]), (std::vector<qint16>{18}));

    // Muted: the frames still go, as silence.
    foundations_test::run(room.setMicrophoneEnabled(false));
    speak(2);
    taken(13);
    ASSERT_TRUE(test_wait::until([&] { return requests.size() == 15; }));
    EXPECT_EQ(requests[14].samples, std::vector<qint16>(480, 0));
    taken(14);
    ASSERT_TRUE(test_wait::until([&] { return requests.size() == 16; }));
    EXPECT_EQ(requests[15].samples, std::vector<qint16>(480, 0));
    foundations_test::run(room.disconnect());
}

// The answers as the binary gives them, on a thread of its own: a frame's answer does not wake the room's
// thread when the next frame will come first anyway (it takes the answer then), but does when frames are
// already waiting for it; a refused frame counts as dropped either way, and nothing stays kept after the
// room stops.
TEST_F(FfiCaptureTest, AFrameAnswerWakesTheRoomOnlyWhenFramesWaitForIt)
{
    FfiMediaRoom room(client, unprocessed(), heard());
    ASSERT_NO_FATAL_FAILURE(publish(room));
    // What the binary's callback does, from another thread.
    const auto answer = [&](std::size_t index, const char *error = nullptr) {
        const QByteArray bytes = answerOf(index, error);
        std::thread binary([&bytes] {
            FfiClient::receive(reinterpret_cast<const unsigned char *>(bytes.constData()),
                               std::size_t(bytes.size()));
        });
        binary.join();
        QCoreApplication::processEvents();
    };

    speak(1);
    ASSERT_EQ(requests.size(), 1u);
    answer(0);
    EXPECT_EQ(room.captureFramesSent(), 0) << "the answer waits for the next frame";
    EXPECT_EQ(client->quietRequests(), 1u);
    speak(1);
    EXPECT_EQ(room.captureFramesSent(), 1);
    ASSERT_EQ(requests.size(), 2u) << "the next frame goes as the answer is taken";
    EXPECT_EQ(framesOf(requests[1]), (std::vector<qint16>{2}));

    // Refused, quietly: dropped, and the next frame goes.
    answer(1, "refused");
    speak(1);
    EXPECT_EQ(room.captureFramesDropped(), 1);
    ASSERT_EQ(requests.size(), 3u);

    // Two frames come while one is under way: the next request waits on its answer, which then sends the
    // frame after it without a new frame from the microphone.
    speak(2);
    answer(2);
    speak(1); // takes the answer of frame 3; frame 4 goes, frames 5 and 6 wait behind it
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(framesOf(requests[3]), (std::vector<qint16>{4}));
    answer(3);
    ASSERT_TRUE(test_wait::until([&] { return requests.size() == 5u; }));
    EXPECT_EQ(framesOf(requests[4]), (std::vector<qint16>{5}));
    EXPECT_EQ(room.captureFramesSent(), 3);

    foundations_test::run(room.disconnect());
    answer(4);
    EXPECT_EQ(client->quietRequests(), 0u) << "a stopped microphone waits for no answer";
}

// The others' pictures, the whole way through the client: a video track the client really has (made from a
// native source) is announced as Bob's subscribed video; red pictures fed into the source come out of
// remoteVideo("bob") as RGBA pictures.
TEST_F(FfiRoomEventsTest, ASubscribedVideoTrackIsSeen)
{
    FfiMediaRoom room(client, {});
    join(room);
    livekit::proto::FfiRequest sourceRequest;
    auto *source = sourceRequest.mutable_new_video_source();
    source->set_type(livekit::proto::VIDEO_SOURCE_NATIVE);
    source->mutable_resolution()->set_width(64);
    source->mutable_resolution()->set_height(36);
    livekit::proto::FfiResponse sourceResponse;
    ASSERT_TRUE(client->request(sourceRequest, &sourceResponse));
    ASSERT_TRUE(sourceResponse.has_new_video_source());
    const quint64 sourceHandle = sourceResponse.new_video_source().source().handle().id();
    client->own(sourceHandle);
    livekit::proto::FfiRequest trackRequest;
    trackRequest.mutable_create_video_track()->set_name("bob");
    trackRequest.mutable_create_video_track()->set_source_handle(sourceHandle);
    livekit::proto::FfiResponse trackResponse;
    ASSERT_TRUE(client->request(trackRequest, &trackResponse));
    ASSERT_TRUE(trackResponse.has_create_video_track());
    EXPECT_EQ(room.remoteVideo(QStringLiteral("bob")), nullptr);
    send([&](auto &e) {
        e.mutable_track_subscribed()->set_participant_identity("bob");
        auto *track = e.mutable_track_subscribed()->mutable_track();
        track->mutable_handle()->set_id(trackResponse.create_video_track().track().handle().id());
        track->mutable_info()->set_sid("TR_v");
        track->mutable_info()->set_kind(livekit::proto::KIND_VIDEO);
    });
    ASSERT_TRUE(test_wait::until([&] { return room.remoteVideo(QStringLiteral("bob")) != nullptr; }));
    const auto frames = room.remoteVideo(QStringLiteral("bob"));

    QImage red(64, 36, QImage::Format_RGBA8888);
    red.fill(QColor(230, 20, 20));
    // Until its first captured frame the client's source sends black frames of its own, so the first
    // pictures of the stream may be black: the test waits for the red one it sent.
    const auto isRed = [](const QImage &frame) {
        if (frame.isNull())
            return false;
        const QColor middle = frame.pixelColor(frame.width() / 2, frame.height() / 2);
        return qAbs(middle.red() - 230) <= 12 && qAbs(middle.green() - 20) <= 12 &&
               qAbs(middle.blue() - 20) <= 12;
    };
    qint64 timestamp = 0;
    QImage last;
    const bool seen = test_wait::until([&] {
        livekit::proto::FfiRequest capture;
        auto *request = capture.mutable_capture_video_frame();
        request->set_source_handle(sourceHandle);
        request->set_timestamp_us(timestamp += 33000);
        request->set_rotation(livekit::proto::VIDEO_ROTATION_0);
        request->mutable_buffer()->set_type(livekit::proto::RGBA);
        request->mutable_buffer()->set_width(64);
        request->mutable_buffer()->set_height(36);
        request->mutable_buffer()->set_data_ptr(quintptr(red.constBits()));
        request->mutable_buffer()->set_stride(quint32(red.bytesPerLine()));
        livekit::proto::FfiResponse response;
        client->request(capture, &response);
        last = frames->frame();
        return isRed(last);
    }, test_wait::kHeavyWorkBoundMs);
    // Through the client's YUV and back: near the colour that went in, at the size it was sent.
    ASSERT_TRUE(seen) << "last picture " << last.width() << "x" << last.height() << ", middle "
                      << (last.isNull() ? QString()
                                        : last.pixelColor(last.width() / 2, last.height() / 2).name())
                             .toStdString();
    EXPECT_EQ(last.size(), QSize(64, 36));

    send([](auto &e) {
        e.mutable_track_unsubscribed()->set_participant_identity("bob");
        e.mutable_track_unsubscribed()->set_track_sid("TR_v");
    });
    ASSERT_TRUE(test_wait::until([&] { return room.remoteVideo(QStringLiteral("bob")) == nullptr; }));
    foundations_test::run(room.disconnect());
    // The remote picture's stream is let go from the event loop once its track is gone: waited for.
    EXPECT_TRUE(
        test_wait::until([&] { return client->openHandles() == 1; })) // only this test's source is left
        << client->openHandles();
    client->drop(sourceHandle);
    EXPECT_EQ(client->openHandles(), 0);
}

// A panic of the binary ends it for the rest of the run, so it is tried in a process of its own.
TEST_F(FfiRoomEventsTest, APanicEndsTheRoomAsAMediaFailureAndTheClientForTheRun)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            FfiMediaRoom room(client, {});
            join(room);
            QCoreApplication::processEvents();
            MediaRoomRecorder recorder(room);
            livekit::proto::FfiEvent panic;
            panic.mutable_panic()->set_message("thread panicked: Bearer abc.def");
            client->deliver(ffi_events::bytesOf(panic));
            test_wait::until([&] { return recorder.lines().size() >= 2; }, 5000);
            bool ok = recorder.lines() == QStringList({"state disconnected", "disconnected mediaFailure"}) &&
                      client->panicked() && client->openHandles() == 0 &&
                      g_logLines.filter(QStringLiteral("abc.def")).isEmpty();
            FfiMediaRoom next(client, {});
            try {
                foundations_test::run(
                    next.connect(QStringLiteral("ws://127.0.0.1:1/livekit"), QStringLiteral("t")));
                ok = false;
            } catch (const MediaRoomError &error) {
                ok = ok && error.typeName() == QStringLiteral("unavailable");
            }
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Without the binary in data/livekit nothing loads, the reason names the file, and nothing crashes. A process
// of its own: once a binary is loaded, the process keeps it.
TEST(FfiClientLoading, AMissingBinaryIsReportedWithItsPath)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            QTemporaryDir empty;
            QString error;
            const bool missing = FfiClient::load(empty.path(), &error) == nullptr &&
                                 error.contains(empty.filePath(QString::fromLatin1(FfiClient::kBinaryName)));
            // Asked again, the same folder gives the same answer without trying again.
            QString again;
            const bool same = FfiClient::load(empty.path(), &again) == nullptr && again == error;
            std::exit(missing && same ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(FfiClientRedaction, BearerTokensAndTokenParametersAreCut)
{
    struct Case {
        const char *in, *out;
    };
    const Case cases[] = {
        {"authorization: Bearer abc.def-123", "authorization: Bearer …"},
        {"GET /rtc?access_token=abc&x=1", "GET /rtc?access_token=…&x=1"},
        {"bearer  xyz, then", "bearer …, then"},
        {"no secret here", "no secret here"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FfiClient::redacted(QString::fromUtf8(c.in)), QString::fromUtf8(c.out));
}

TEST(FfiMediaRoomErrors, TheBinarysMessagesMapToErrorTypes)
{
    struct Case {
        const char *message, *type;
    };
    const Case cases[] = {
        {"engine: signal failure: transport connection error: IO error: Connection refused (os error 111)",
         "transport"},
        {"engine: signal failure: client error: 401 Unauthorized - invalid token", "unauthorized"},
        {"engine: signal failure: timeout", "timeout"},
        {"engine: signal failure: room is full", "signal"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FfiMediaRoom::errorTypeOf(QString::fromLatin1(c.message)), QString::fromLatin1(c.type))
            << c.message;
}

} // namespace ffi_media_room_test

#endif
