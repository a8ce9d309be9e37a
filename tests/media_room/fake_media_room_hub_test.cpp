/*
 * Drives a scripted media room through the MediaRoom interface a client uses and checks the state,
 * events and errors that come back. Each test holds the same room from two sides: room is the
 * client's view, and control is the fake's view, through which remote people, tracks and failures
 * are staged. Calls change the room's state at once but queue their events, so a test flushes
 * before it reads what a MediaRoomRecorder wrote down as text lines. control is set by connect(),
 * which therefore comes before any use of it.
 */
#include <QByteArray>
#include <QStringList>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "engine/services/media_video_frames.h"
#include "tests/support/fake_media_room_hub.h"
#include "tests/support/foundations_task_runner.h"
#include "tests/support/media_room_recorder.h"

namespace fake_media_room_hub_test {

using Room = MediaRoom;
using Source = MediaRoom::TrackSource;

constexpr char kUrl[] = "wss://media.example/livekit";
// A token for the room "room-7" and the user "u-1" (header and signature do not matter to the hub).
constexpr char kToken[] = "eyJhbGciOiJIUzI1NiJ9."
                          "eyJzdWIiOiJ1LTEiLCJuYW1lIjoiTWUiLCJ2aWRlbyI6eyJyb29tIjoicm9vbS03In19.c2ln";

// Shared fixture: SetUp makes an unconnected room, and each test decides when to connect, so
// behaviour before the connection can be tested too.
class FakeHubTest : public ::testing::Test {
protected:
    // The virtual options() is called here and not in a constructor, so a derived fixture's
    // override already takes effect.
    void SetUp() override { room = hub.createRoom(options()); }

    // Override this to create the room with other options; the default value is used otherwise.
    virtual Room::RoomOptions options() const { return {}; }

    // Connects and drains the queue, so a recorder made afterwards does not see the connection's
    // own state changes. A recorder made before the call does see them.
    void connect()
    {
        foundations_test::run(room->connect(QString::fromLatin1(kUrl), QString::fromLatin1(kToken)));
        // The hub finds the room by the name carried in the token, so this lookup works only after
        // the connect and only while kToken names "room-7".
        control = hub.room(QStringLiteral("room-7"));
        ASSERT_NE(control, nullptr);
        flush();
    }
    // Lets the room deliver what it queued.
    void flush()
    {
        // The cast goes through room and not control, so flush() does not depend on the lookup in
        // connect(). It relies on the hub making FakeMediaRoom objects.
        ASSERT_TRUE(test_wait::until(
            [&] { return static_cast<FakeMediaRoom *>(room.get())->queuedEventCount() == 0; }));
    }

    // Declared before room so that it is destroyed after it: members go in reverse order.
    FakeMediaRoomHub hub;
    std::unique_ptr<MediaRoom> room;
    // Not owned. It stays null until connect() and must be looked up again whenever room is
    // replaced.
    FakeMediaRoom *control = nullptr;
};

TEST_F(FakeHubTest, ConnectRecordsTheLinkAndNamesTheRoomAndTheUserFromTheToken)
{
    // Attached before connecting, because connect() flushes the queue and both state lines would
    // otherwise be gone.
    MediaRoomRecorder recorder(*room);
    connect();
    EXPECT_EQ(control->url(), QString::fromLatin1(kUrl));
    EXPECT_EQ(control->token(), QString::fromLatin1(kToken));
    ASSERT_TRUE(room->localParticipant().has_value());
    EXPECT_EQ(room->localParticipant()->identity, QStringLiteral("u-1"));
    EXPECT_EQ(room->localParticipant()->name, QStringLiteral("Me"));
    EXPECT_EQ(room->state(), Room::State::connected);
    EXPECT_EQ(recorder.lines(), QStringList({"state connecting", "state connected"}));
}

TEST_F(FakeHubTest, AFailingConnectThrowsItsTypeAndLeavesNoParticipant)
{
    // Arms one failure; the connect at the end of the test succeeds without anything being reset.
    hub.failNextConnect(QString::fromLatin1(media_room_errors::kUnauthorized),
                        QStringLiteral("invalid token"));
    try {
        foundations_test::run(room->connect(QString::fromLatin1(kUrl), QString::fromLatin1(kToken)));
        // Reached only when nothing was thrown. FAIL() returns from the test and throws nothing
        // here, so the catch below cannot swallow it.
        FAIL() << "connect succeeded";
    } catch (const MediaRoomError &error) {
        EXPECT_EQ(error.typeName(), QStringLiteral("unauthorized"));
        EXPECT_EQ(error.message(), QStringLiteral("invalid token"));
    }
    EXPECT_FALSE(room->localParticipant().has_value());
    EXPECT_EQ(room->state(), Room::State::disconnected);
    // Disconnect after a failure is harmless, twice.
    foundations_test::run(room->disconnect());
    foundations_test::run(room->disconnect());
    // Only the next connect fails.
    connect();
    EXPECT_EQ(room->state(), Room::State::connected);
}

// What a client's listener reads for each thing that happens in the room.
struct SignalCase {
    // Printed through SCOPED_TRACE, so a failing row can be told from the others in the loop.
    const char *name;
    // Brings the room to the starting point and may store a track's sid for act to use. A row that
    // needs no track leaves sid empty.
    std::function<void(FakeMediaRoom &, MediaRoom &, QString &sid)> before; // delivered before recording
    // The step under test; it gets the sid that before stored and cannot change it.
    std::function<void(FakeMediaRoom &, MediaRoom &, const QString &sid)> act;
    // The complete list of lines in order, so an extra, missing or swapped event fails the row.
    QStringList expected;
};

void noSetup(FakeMediaRoom &, MediaRoom &, QString &) {}
void aliceJoins(FakeMediaRoom &hub, MediaRoom &, QString &)
{
    hub.join(QStringLiteral("alice"), QStringLiteral("Alice"));
}
// Alice has to join before she can publish. The sid goes back to the caller because later steps
// address the track by it.
void aliceSpeaks(FakeMediaRoom &hub, MediaRoom &room, QString &sid)
{
    aliceJoins(hub, room, sid);
    sid = hub.publishAudio(QStringLiteral("alice"));
}

// Each line shows the track as it stood at that event, not at the time of reading. With automatic
// subscription a publish gives trackPublished with subscribed=0 and then trackSubscribed with
// subscribed=1. Removal runs the other way: unsubscribed, unpublished, and last the participant.
// The user's own tracks, under u-1, read subscribed=1 from the start and get no trackSubscribed
// line.
const SignalCase kSignalCases[] = {
    {"participant connected",
     noSetup,
     [](auto &hub, auto &, auto &) { hub.join("alice", "Alice"); },
     {"participantConnected alice Alice"}},
    {"participant disconnected takes its tracks first",
     aliceSpeaks,
     [](auto &hub, auto &, auto &) { hub.leave("alice"); },
     {"trackUnsubscribed alice audio microphone subscribed=0 muted=0",
      "trackUnpublished alice audio microphone subscribed=0 muted=0", "participantDisconnected alice Alice"}},
    {"audio published and subscribed at once",
     aliceJoins,
     [](auto &hub, auto &, auto &) { hub.publishAudio("alice"); },
     {"trackPublished alice audio microphone subscribed=0 muted=0",
      "trackSubscribed alice audio microphone subscribed=1 muted=0"}},
    {"muted video published",
     aliceJoins,
     [](auto &hub, auto &, auto &) { hub.publishVideo("alice", true); },
     {"trackPublished alice video camera subscribed=0 muted=1",
      "trackSubscribed alice video camera subscribed=1 muted=1"}},
    {"track unpublished",
     aliceSpeaks,
     [](auto &hub, auto &, auto &sid) { hub.unpublish("alice", sid); },
     {"trackUnsubscribed alice audio microphone subscribed=0 muted=0",
      "trackUnpublished alice audio microphone subscribed=0 muted=0"}},
    {"track muted",
     aliceSpeaks,
     [](auto &hub, auto &, auto &sid) { hub.setTrackMuted("alice", sid, true); },
     {"trackMuted alice audio microphone subscribed=1 muted=1"}},
    {"track unmuted",
     [](auto &hub, auto &room, auto &sid) {
         // The mute belongs to the setup, so its trackMuted line is flushed away and the row sees
         // just the unmute.
         aliceSpeaks(hub, room, sid);
         hub.setTrackMuted("alice", sid, true);
     },
     [](auto &hub, auto &, auto &sid) { hub.setTrackMuted("alice", sid, false); },
     {"trackUnmuted alice audio microphone subscribed=1 muted=0"}},
    {"the client unsubscribes",
     aliceSpeaks,
     [](auto &, auto &room, auto &sid) { room.setSubscribed("alice", sid, false); },
     {"trackUnsubscribed alice audio microphone subscribed=0 muted=0"}},
    {"active speakers",
     aliceJoins,
     [](auto &hub, auto &, auto &) {
         // Both the order of the speakers and their levels must reach the listener unchanged, the
         // negative one included.
         hub.setSpeakers({{"alice", 0.5}, {"u-1", -1}});
     },
     {"activeSpeakers alice:0.5 u-1:-1"}},
    {"audio sender statistics",
     noSetup,
     [](auto &hub, auto &, auto &) {
         // Four different values, so two fields swapped on the way would show in the line.
         Room::AudioSenderStats stats;
         stats.bytesSent = 1200;
         stats.packetsSent = 40;
         stats.packetsLost = 2;
         stats.roundTripTimeMs = 35;
         hub.reportSenderStats(stats);
     },
     {"audioSenderStats bytes=1200 packets=40 lost=2 rtt=35"}},
    {"data from a participant keeps its topic",
     aliceJoins,
     [](auto &hub, auto &, auto &) { hub.sendData(QStringLiteral("alice"), "hi", "chat", false); },
     {"data 'hi' from=alice topic=chat lossy"}},
    {"data from the server",
     noSetup,
     [](auto &hub, auto &, auto &) { hub.sendData(std::nullopt, "{\"a\":1}", "", true); },
     {"data '{\"a\":1}' from=server topic= reliable"}},
    {"reconnecting",
     noSetup,
     [](auto &hub, auto &, auto &) { hub.startReconnecting(); },
     {"state reconnecting", "reconnecting"}},
    {"reconnect attempt",
     [](auto &hub, auto &, auto &) { hub.startReconnecting(); },
     [](auto &hub, auto &, auto &) { hub.reportReconnectAttempt(2, 10); },
     {"reconnectAttempt 2/10"}},
    {"reconnected",
     [](auto &hub, auto &, auto &) { hub.startReconnecting(); },
     [](auto &hub, auto &, auto &) { hub.finishReconnecting(); },
     {"state connected", "reconnected"}},
    {"disconnected by the server",
     noSetup,
     [](auto &hub, auto &, auto &) { hub.dropConnection(Room::DisconnectReason::participantRemoved); },
     {"state disconnected", "disconnected participantRemoved"}},
    {"the first microphone enable publishes",
     noSetup,
     [](auto &, auto &room, auto &) { foundations_test::run(room.setMicrophoneEnabled(true)); },
     {"trackPublished u-1 audio microphone subscribed=1 muted=0"}},
    {"a later disable mutes",
     [](auto &, auto &room, auto &) { foundations_test::run(room.setMicrophoneEnabled(true)); },
     [](auto &, auto &room, auto &) { foundations_test::run(room.setMicrophoneEnabled(false)); },
     {"trackMuted u-1 audio microphone subscribed=1 muted=1"}},
    {"the first camera enable publishes",
     noSetup,
     [](auto &, auto &room, auto &) { foundations_test::run(room.setCameraEnabled(true)); },
     {"trackPublished u-1 video camera subscribed=1 muted=0"}},
    {"a later camera enable unmutes",
     [](auto &, auto &room, auto &) {
         // The first enable publishes and the disable mutes while keeping the publication, so the
         // enable under test gives trackUnmuted and no second trackPublished.
         foundations_test::run(room.setCameraEnabled(true));
         foundations_test::run(room.setCameraEnabled(false));
     },
     [](auto &, auto &room, auto &) { foundations_test::run(room.setCameraEnabled(true)); },
     {"trackUnmuted u-1 video camera subscribed=1 muted=0"}},
};

// Runs each row on a fresh room in four steps: set up, flush, record, act. The lines are read
// twice, once right after act, when there must be none, and once after a flush.
TEST_F(FakeHubTest, EverySignalAsAClientReadsIt)
{
    for (const SignalCase &row : kSignalCases) {
        SCOPED_TRACE(row.name);
        // A new room for each row, so participants and tracks of one row cannot leak into the
        // next. The previous room is destroyed here, and connect() then points control at the new
        // one.
        room = hub.createRoom(options());
        connect();
        QString sid;
        row.before(*control, *room, sid);
        // Without this the setup's events would still be queued and would land in the recorder
        // made next.
        flush();
        MediaRoomRecorder recorder(*room);
        row.act(*control, *room, sid);
        // Never inside the call that caused it.
        EXPECT_TRUE(recorder.lines().isEmpty()) << recorder.lines().join(u'|').toStdString();
        flush();
        EXPECT_EQ(recorder.lines(), row.expected);
    }
}

// Events still queued when the client disconnects are dropped, not delivered late. The disconnect
// itself gives no line either, unlike one caused by the server.
TEST_F(FakeHubTest, NothingArrivesAfterDisconnectReturned)
{
    connect();
    MediaRoomRecorder recorder(*room);
    // These two events are deliberately left unflushed, so they are still pending when disconnect
    // runs.
    control->join(QStringLiteral("alice"), QStringLiteral("Alice"));
    control->sendData(QStringLiteral("alice"), "late");
    foundations_test::run(room->disconnect());
    foundations_test::run(room->disconnect());
    flush();
    // An empty queue alone would not show a delivery already posted to the Qt event loop, so that
    // loop gets a turn as well.
    QCoreApplication::processEvents();
    EXPECT_TRUE(recorder.lines().isEmpty()) << recorder.lines().join(u'|').toStdString();
    // The second call is counted although the room was already disconnected.
    EXPECT_EQ(control->disconnectCount(), 2);
    EXPECT_FALSE(room->localParticipant().has_value());
    EXPECT_TRUE(room->remoteParticipants().isEmpty());
}

TEST_F(FakeHubTest, PublishedDataKeepsItsOptions)
{
    connect();
    Room::DataOptions options;
    options.reliable = true;
    options.topic = QStringLiteral("notice");
    options.destinationIdentities = {QStringLiteral("alice"), QStringLiteral("bob")};
    foundations_test::run(room->publishData("openCamera", options));
    // Sent with default options right after a message with all three set, to show that nothing
    // carries over from one message to the next.
    foundations_test::run(room->publishData("closeCamera", {}));
    ASSERT_EQ(control->sentData().size(), 2);
    EXPECT_EQ(control->sentData()[0].payload, QByteArray("openCamera"));
    EXPECT_TRUE(control->sentData()[0].options.reliable);
    EXPECT_EQ(control->sentData()[0].options.topic, QStringLiteral("notice"));
    EXPECT_EQ(control->sentData()[0].options.destinationIdentities, QStringList({"alice", "bob"}));
    EXPECT_FALSE(control->sentData()[1].options.reliable);
    EXPECT_TRUE(control->sentData()[1].options.destinationIdentities.isEmpty());
}

// Local operations that fail, and the error each one gives.
TEST_F(FakeHubTest, LocalOperationsFailWithTypedErrors)
{
    // Gives the type name of the error an operation ends with, or "none" when it succeeds, so each
    // case fits on one line.
    const auto typeOf = mediaRoomErrorType;
    EXPECT_EQ(typeOf(room->setMicrophoneEnabled(true)), QStringLiteral("notConnected"));
    EXPECT_EQ(typeOf(room->publishData("x", {})), QStringLiteral("notConnected"));
    connect();
    // Fails one enable of this source: the next call gives "device" and the one after it succeeds.
    control->failNextEnable(Source::microphone, QString::fromLatin1(media_room_errors::kDevice));
    EXPECT_EQ(typeOf(room->setMicrophoneEnabled(true)), QStringLiteral("device"));
    // A failed enable must not leave a half-published track behind.
    EXPECT_FALSE(room->localTrack(Source::microphone).published);
    EXPECT_EQ(typeOf(room->setMicrophoneEnabled(true)), QStringLiteral("none"));
    EXPECT_EQ(room->localTrack(Source::microphone), (Room::LocalTrack{true, false, false}));
    control->failNextPublishData(QString::fromLatin1(media_room_errors::kPublish));
    EXPECT_EQ(typeOf(room->publishData("x", {})), QStringLiteral("publish"));
    // A message whose publish failed is not listed as sent.
    EXPECT_TRUE(control->sentData().isEmpty());
    // The room is connected but the camera was never enabled, so there is no camera track to
    // switch.
    EXPECT_EQ(typeOf(room->switchCamera(QStringLiteral("camera-back"))), QStringLiteral("publish"));
    // Attempts are logged, not successes: the three entries are the call before connecting, the
    // one that failed on the device and the one that worked.
    EXPECT_EQ(control->toggles(), QStringList({"microphone on", "microphone on", "microphone on"}));
}

TEST_F(FakeHubTest, CameraSwitchKeepsThePublicationAndTheFrontCameraIsMirrored)
{
    connect();
    foundations_test::run(room->setCameraEnabled(true));
    const auto inputs = foundations_test::run(room->videoInputs());
    ASSERT_EQ(inputs.size(), 2);
    // Enabling the camera without naming a device picks the first input, which is the mirrored
    // front camera.
    EXPECT_EQ(room->currentCameraDeviceId(), inputs[0].deviceId);
    ASSERT_NE(room->localVideo(), nullptr);
    EXPECT_TRUE(room->localVideo()->isMirrored());
    foundations_test::run(room->switchCamera(inputs[1].deviceId));
    EXPECT_EQ(room->currentCameraDeviceId(), inputs[1].deviceId);
    EXPECT_EQ(room->localTrack(Source::camera), (Room::LocalTrack{true, false, true}));
    // A single entry shows that the switch changed the device under the existing publication and
    // did not publish again.
    EXPECT_EQ(control->publishedTracks(), QList<Source>({Source::camera}));
    // An unknown device id throws, and the check after it shows that the camera in use stays
    // selected.
    EXPECT_THROW(foundations_test::run(room->switchCamera(QStringLiteral("nope"))), MediaRoomError);
    EXPECT_EQ(room->currentCameraDeviceId(), inputs[1].deviceId);
}

TEST_F(FakeHubTest, RemoteVideoIsThereWhileSubscribed)
{
    connect();
    control->join(QStringLiteral("alice"), QStringLiteral("Alice"));
    const QString sid = control->publishVideo(QStringLiteral("alice"));
    // No flush is needed: the subscription and its video exist as soon as publishVideo returns,
    // and only the events wait in the queue.
    ASSERT_NE(room->remoteVideo(QStringLiteral("alice")), nullptr);
    EXPECT_EQ(room->remoteVideo(QStringLiteral("alice")), control->remoteVideoOf(QStringLiteral("alice")));
    room->setSubscribed(QStringLiteral("alice"), sid, false);
    // The video goes away with the subscription although alice still publishes the track.
    EXPECT_EQ(room->remoteVideo(QStringLiteral("alice")), nullptr);
    EXPECT_EQ(control->subscriptionChanges(),
              QList<FakeMediaRoom::Subscription>({{QStringLiteral("alice"), sid, false}}));
    room->setAudioPlayback(QStringLiteral("alice"), false);
    EXPECT_FALSE(control->audioPlayback(QStringLiteral("alice")));
    // Playback counts as on for an identity that was never set, even one that has not joined.
    EXPECT_TRUE(control->audioPlayback(QStringLiteral("bob")));
}

// Same fixture with automatic subscription turned off; the base SetUp picks the override up.
class ManualSubscribeHubTest : public FakeHubTest {
protected:
    Room::RoomOptions options() const override
    {
        Room::RoomOptions manual;
        manual.autoSubscribe = false;
        return manual;
    }
};

TEST_F(ManualSubscribeHubTest, WithoutAutoSubscribeATrackWaitsForTheClient)
{
    connect();
    MediaRoomRecorder recorder(*room);
    control->join(QStringLiteral("alice"), QStringLiteral("Alice"));
    const QString sid = control->publishAudio(QStringLiteral("alice"));
    flush();
    // The list ends at trackPublished; with automatic subscription a trackSubscribed line would
    // follow.
    EXPECT_EQ(recorder.lines(), QStringList({"participantConnected alice Alice",
                                             "trackPublished alice audio microphone subscribed=0 muted=0"}));
    EXPECT_FALSE(control->options().autoSubscribe);
    room->setSubscribed(QStringLiteral("alice"), sid, true);
    flush();
    EXPECT_EQ(recorder.lines().last(),
              QStringLiteral("trackSubscribed alice audio microphone subscribed=1 muted=0"));
    EXPECT_EQ(room->remoteParticipants().size(), 1);
    // value(0) gives a default entry when the list is empty, so a missing publication fails the
    // comparison instead of reading out of range.
    EXPECT_EQ(room->publications(QStringLiteral("alice")).value(0).subscribed, true);
}

} // namespace fake_media_room_hub_test
